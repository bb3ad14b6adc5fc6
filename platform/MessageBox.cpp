/*
 * Writes the box's text to standard error, then takes the answer from the first source that can
 * give one: the installed responder, the terminal, or a fixed default. The responder is shared by
 * all threads, so it is read and replaced only under its mutex. The icon bits of the type do not
 * affect the terminal prompt or the default.
 */
#include "platform/MessageBox.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex g_responderMutex;
MessageBoxResponder g_responder;

int AskTerminal(UINT type) {
    if ((type & MB_TYPEMASK) != MB_ABORTRETRYIGNORE) {
        std::fputs("[press Enter] ", stderr);
        std::fflush(stderr);
        int c;
        while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
        }
        return IDOK;
    }
    for (;;) {
        std::fputs("[A]bort, [R]etry, [I]gnore? ", stderr);
        std::fflush(stderr);
        char line[64];
        // End of input or a read error must leave the loop, which would otherwise prompt forever.
        if (std::fgets(line, sizeof line, stdin) == nullptr) return IDIGNORE;
        switch (std::tolower(static_cast<unsigned char>(line[0]))) {
            case 'a':
                return IDABORT;
            case 'r':
                return IDRETRY;
            case 'i':
                return IDIGNORE;
            default:
                break;
        }
    }
}

}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) {
    std::lock_guard<std::mutex> lock(g_responderMutex);
    g_responder = std::move(responder);
}

int MessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT type) {
    std::string shown = "\n*** ";
    shown += caption != nullptr ? caption : "";
    shown += " ***\n";
    shown += text != nullptr ? text : "";
    shown += "\n";
    std::fputs(shown.c_str(), stderr);
    std::fflush(stderr);

    MessageBoxResponder responder;
    {
        std::lock_guard<std::mutex> lock(g_responderMutex);
        // Copied so that it runs without the lock: a responder may then replace itself or open
        // another box without deadlock.
        responder = g_responder;
    }
    if (responder) return responder(text, caption, type);
    if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) return AskTerminal(type);
    return (type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDIGNORE : IDOK;
}
