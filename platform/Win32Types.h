// The Win32 base types, result codes and helpers the rest of the system is written against.
#pragma once

#ifdef _WIN32
#error "the stand-in's header in a Windows build: platform/win32/include must come first"
#endif

#include <cstdint>

// Gives the Win32 names fixed widths, so that LONG and DWORD stay 32 bits even where the host's
// long has 64. Functions report either an HRESULT, negative on failure, or a plain Win32 error
// number, and HRESULT_FROM_WIN32 turns the second into the first. The result and error codes are
// typed constants, while the few macros under #ifndef give way to an earlier definition.
typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
// An integer, not a bool: any nonzero value counts as true, so a comparison with TRUE can miss
// one.
typedef int32_t BOOL;
typedef uint32_t UINT;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int64_t LONGLONG;
typedef int64_t REFERENCE_TIME;
// Holds UTF-32 on this host, so code must not assume two bytes per character.
typedef wchar_t WCHAR;
typedef const wchar_t* LPCWSTR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCOLESTR;
typedef wchar_t* LPOLESTR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* HWND;
typedef void* LPVOID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// Tests only the sign, so S_FALSE succeeds too; compare with S_OK where the difference matters.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Goes through uint32_t so that a code with the top bit set becomes a negative HRESULT: 0x80004005
// is -2147467259.
#define MAKE_HRESULT_CODE(v) static_cast<HRESULT>(static_cast<uint32_t>(v))

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MAKE_HRESULT_CODE(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MAKE_HRESULT_CODE(0x80004002u);
constexpr HRESULT E_POINTER = MAKE_HRESULT_CODE(0x80004003u);
constexpr HRESULT E_ABORT = MAKE_HRESULT_CODE(0x80004004u);
constexpr HRESULT E_FAIL = MAKE_HRESULT_CODE(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MAKE_HRESULT_CODE(0x8000FFFFu);
// This code and the next three have the form HRESULT_FROM_WIN32 produces: ERROR_ACCESS_DENIED (5)
// gives 0x80070005, and ERROR_INVALID_PARAMETER (87, or 0x57) gives 0x80070057.
constexpr HRESULT E_ACCESSDENIED = MAKE_HRESULT_CODE(0x80070005u);
constexpr HRESULT E_HANDLE = MAKE_HRESULT_CODE(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MAKE_HRESULT_CODE(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MAKE_HRESULT_CODE(0x80070057u);

// Win32 error numbers used by the system.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_MAX_THRDS_REACHED = 164;

// Zero stays S_OK, and a value with the top bit set is taken as an HRESULT already and passes
// unchanged. Otherwise the low 16 bits are kept and joined with facility 7 and the failure bit: 2
// becomes 0x80070002.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD x) {
    return static_cast<HRESULT>(x) <= 0
               ? static_cast<HRESULT>(x)
               : static_cast<HRESULT>((x & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

// Pointer-sized integers, as the event and window interfaces pass them.
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uint64_t ULONGLONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef float FLOAT;
typedef double DOUBLE;
// The handle types are all void*, so the compiler does not notice one passed in place of another.
typedef void* HANDLE;
typedef void* HINSTANCE;
typedef HINSTANCE HMODULE;

// The system is built as a Unicode program: TCHAR is WCHAR, TEXT("x") is L"x".
typedef wchar_t TCHAR;
typedef const TCHAR* LPCTSTR;
typedef TCHAR* LPTSTR;
#ifndef TEXT
// Pastes the L straight onto its argument, so it takes a string literal, not a macro that stands
// for one.
#define TEXT(quote) L##quote
#endif

// Wait time-outs in milliseconds.
constexpr DWORD INFINITE = 0xFFFFFFFFu;

// More COM result codes.
constexpr HRESULT NOERROR = S_OK;
constexpr HRESULT E_PENDING = MAKE_HRESULT_CODE(0x8000000Au);
constexpr HRESULT CLASS_E_NOAGGREGATION = MAKE_HRESULT_CODE(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MAKE_HRESULT_CODE(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MAKE_HRESULT_CODE(0x80040154u);
constexpr HRESULT SELFREG_E_CLASS = MAKE_HRESULT_CODE(0x80040201u);
constexpr HRESULT CO_E_DLLNOTFOUND = MAKE_HRESULT_CODE(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MAKE_HRESULT_CODE(0x800401F9u);
