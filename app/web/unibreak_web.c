// A small stand-in for libunibreak in the browser build (see include/linebreak.h). It keeps
// the cases our ten languages meet: breaks after spaces and hyphens, between ideographs and
// kana, never before closing punctuation, small kana or the prolonged sound mark, never
// after opening punctuation, and katakana or Latin/Cyrillic runs as one word. The labels'
// own rules on top (phrases for Chinese and Japanese, numbers kept with their words, short
// hyphenated words whole) are the same code on both builds (platform/label.cpp).
#include "linebreak.h"
#include "wordbreak.h"

// Both passes below decide from the kinds of two neighbours. Anything kind_of does not list, a
// line break included, is kOther.
enum Kind { kSpace, kLetter, kKatakana, kIdeograph, kOpen, kClose, kOther };

static int in(utf32_t c, utf32_t lo, utf32_t hi) {
    return c >= lo && c <= hi;
}

// These marks must not start a line. Their kind alone would allow it: most count as kKatakana or
// kIdeograph, and 0x3005 falls to kOther, which may also follow an ideograph on a new line.
static int is_small_kana_or_mark(utf32_t c) {
    switch (c) {
        case 0x3041:
        case 0x3043:
        case 0x3045:
        case 0x3047:
        case 0x3049:
        case 0x3063:
        case 0x3083:
        case 0x3085:
        case 0x3087:
        case 0x308E:
        case 0x30A1:
        case 0x30A3:
        case 0x30A5:
        case 0x30A7:
        case 0x30A9:
        case 0x30C3:
        case 0x30E3:
        case 0x30E5:
        case 0x30E7:
        case 0x30EE:
        case 0x30F5:
        case 0x30F6:
        case 0x30FC:
        case 0x309D:
        case 0x309E:
        case 0x30FD:
        case 0x30FE:
        case 0x3005:
            return 1;
        default:
            return 0;
    }
}

// Hiragana and Hangul share kIdeograph with the Han ranges, so a line may break between any two of
// them, small kana aside. The apostrophe and hyphen count as letters, which keeps "don't" and
// "re-do" single words.
static enum Kind kind_of(utf32_t c) {
    if (c == ' ' || c == '\t' || c == 0x3000) return kSpace;
    switch (c) {
        case '(':
        case '[':
        case '{':
        case 0x2018:
        case 0x201C:
        case 0x3008:
        case 0x300A:
        case 0x300C:
        case 0x300E:
        case 0x3010:
        case 0xFF08:
        case 0xFF3B:
        case 0xAB:
            return kOpen;
        case ')':
        case ']':
        case '}':
        case ',':
        case '.':
        case '!':
        case '?':
        case ':':
        case ';':
        case '%':
        case 0x2019:
        case 0x201D:
        case 0x2026:
        case 0x3001:
        case 0x3002:
        case 0x3009:
        case 0x300B:
        case 0x300D:
        case 0x300F:
        case 0x3011:
        case 0xFF01:
        case 0xFF09:
        case 0xFF0C:
        case 0xFF0E:
        case 0xFF1A:
        case 0xFF1B:
        case 0xFF1F:
        case 0xFF3D:
        case 0xBB:
            return kClose;
        default:
            break;
    }
    if (in(c, 0x30A0, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0xFF66, 0xFF9F)) return kKatakana;
    if (in(c, 0x3040, 0x309F) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) ||
        in(c, 0xF900, 0xFAFF) || in(c, 0xAC00, 0xD7AF) || in(c, 0x20000, 0x2FFFF))
        return kIdeograph;
    if (in(c, '0', '9') || in(c, 'A', 'Z') || in(c, 'a', 'z') || in(c, 0xC0, 0x24F) ||
        in(c, 0x370, 0x52F) || c == '\'' || c == '-')
        return kLetter;
    return kOther;
}

// Kinds are worked out afresh from each character, so there is nothing to prepare, and the two
// passes do not depend on these calls.
void init_linebreak(void) {}
void init_wordbreak(void) {}

// Fills one entry per code point, so brks needs room for len of them; with len 0 nothing is
// written.
void set_linebreaks_utf32(const utf32_t* s, size_t len, const char* lang, char* brks) {
    (void)lang;
    for (size_t i = 0; i < len; ++i) {
        // The end of the text is a forced break, and stopping here keeps s[i + 1] inside the
        // array.
        if (i + 1 == len) {
            brks[i] = LINEBREAK_MUSTBREAK;
            break;
        }
        utf32_t a = s[i], b = s[i + 1];
        enum Kind ka = kind_of(a), kb = kind_of(b);
        int allow = 0;
        // Settled before the pair rules, so that a space or closing mark after the line break
        // cannot cancel it.
        if (a == '\n') brks[i] = LINEBREAK_MUSTBREAK;
        if (a == '\n') continue;
        // In a run of spaces only the last one allows a break. A hyphen needs a letter on both
        // sides, so "-5" at the start stays whole. Closing marks allow a break only before
        // ideographs and katakana, so "3.14" is not split.
        if (ka == kSpace && kb != kSpace)
            allow = 1;
        else if (a == '-' && kb == kLetter && i > 0 && kind_of(s[i - 1]) == kLetter)
            allow = 1;
        else if ((ka == kIdeograph || ka == kKatakana || ka == kClose) &&
                 (kb == kIdeograph || kb == kKatakana))
            allow = 1;
        else if ((ka == kIdeograph || ka == kKatakana) &&
                 (kb == kLetter || kb == kOther || kb == kOpen))
            allow = 1;
        // Runs last because it overrides the rules above: in "a )" the space has just allowed a
        // break, and the closing bracket takes it back.
        if (kb == kClose || kb == kSpace || ka == kOpen || is_small_kana_or_mark(b)) allow = 0;
        brks[i] = allow ? LINEBREAK_ALLOWBREAK : LINEBREAK_NOBREAK;
    }
}

void set_wordbreaks_utf32(const utf32_t* s, size_t len, const char* lang, char* brks) {
    (void)lang;
    for (size_t i = 0; i < len; ++i) {
        if (i + 1 == len) {
            brks[i] = WORDBREAK_BREAK;
            break;
        }
        enum Kind ka = kind_of(s[i]), kb = kind_of(s[i + 1]);
        // Equal kinds are not enough: two ideographs are two words, and "3.14" gives three, "3",
        // "." and "14".
        int same_word = ka == kb && (ka == kLetter || ka == kKatakana);
        brks[i] = same_word ? WORDBREAK_NOBREAK : WORDBREAK_BREAK;
    }
}
