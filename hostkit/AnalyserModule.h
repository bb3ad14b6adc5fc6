// The analyser's module, found and loaded the way a host finds an in-process server, and
// its class factory, which creates one analyser object per song.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "platform/com/Com.h"
#include "platform/dshow/FilterInterfaces.h"

class ModuleError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class AnalyserModule {
  public:
    // Loads `path`; throws ModuleError when it cannot be loaded or has no analyser class.
    explicit AnalyserModule(const std::filesystem::path& path);
    ~AnalyserModule();
    AnalyserModule(const AnalyserModule&) = delete;
    AnalyserModule& operator=(const AnalyserModule&) = delete;

    // Where the module is looked for when no path is given, in order: beside `hostDir`,
    // where an installation puts it as seen from a program's or a plugin's directory there,
    // and the registry's record.
    static std::vector<std::filesystem::path> Candidates(const std::filesystem::path& hostDir);
    // The first candidate that exists; throws ModuleError naming the places tried.
    static std::filesystem::path Find(const std::filesystem::path& hostDir);
    // Find() from the directory of the program or shared object this library is part of,
    // so that a plugin or extension module finds the module as the program does.
    static std::filesystem::path Find();

    // A new analyser object, as its filter interface. Thread-safe.
    HRESULT CreateAnalyser(ComPtr<IBaseFilter>& filter) const;
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
    std::unique_ptr<ComModule> m_module;
    ComPtr<IClassFactory> m_factory;
};

// "0x80004005" and, where known, a word for it.
std::string DescribeHresult(HRESULT hr);
