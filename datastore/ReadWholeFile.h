// Reading a whole regular file into memory.
#pragma once

#include <string>

#include "datastore/FileStatus.h"

FileStatus ReadWholeFile(const std::string& path, std::string& bytes);
