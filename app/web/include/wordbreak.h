// Word boundaries for the web build's labels: see linebreak.h.
#pragma once
#include <stddef.h>

#include "linebreak.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WORDBREAK_BREAK 0
#define WORDBREAK_NOBREAK 1
#define WORDBREAK_INSIDEACHAR 2

void init_wordbreak(void);
// brks[i] says whether a word ends after s[i].
void set_wordbreaks_utf32(const utf32_t* s, size_t len, const char* lang, char* brks);

#ifdef __cplusplus
}
#endif
