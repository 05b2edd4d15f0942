// The line-breaking calls the labels make, for the web build only. The desktop links
// Debian's libunibreak; its source is not in the package archive this build can reach, so
// the browser gets this small stand-in (unibreak_web.c) with the same calls and values.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t utf32_t;

#define LINEBREAK_MUSTBREAK 0
#define LINEBREAK_ALLOWBREAK 1
#define LINEBREAK_NOBREAK 2
#define LINEBREAK_INSIDEACHAR 3

void init_linebreak(void);
// brks[i] says whether a line may end after s[i].
void set_linebreaks_utf32(const utf32_t* s, size_t len, const char* lang, char* brks);

#ifdef __cplusplus
}
#endif
