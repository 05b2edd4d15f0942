// The browser has no fontconfig. This is the small part of its interface the engine's font
// lookup uses, answered from the font files the web build ships (fonts_web.cpp): a list
// in "fonts.txt" of each file's family, weight and width, and each file's own character map.
#pragma once

#include <cstdint>

typedef unsigned char FcChar8;
typedef uint32_t FcChar32;
typedef int FcBool;
#define FcTrue 1
#define FcFalse 0

typedef enum { FcResultMatch, FcResultNoMatch } FcResult;
typedef enum { FcMatchPattern, FcMatchFont } FcMatchKind;

#define FC_FAMILY "family"
#define FC_FILE "file"
#define FC_INDEX "index"
#define FC_CHARSET "charset"
#define FC_WEIGHT "weight"
#define FC_WIDTH "width"
#define FC_SLANT "slant"
#define FC_SCALABLE "scalable"

#define FC_WEIGHT_EXTRALIGHT 40
#define FC_WEIGHT_BOOK 75
#define FC_WEIGHT_REGULAR 80
#define FC_WEIGHT_BOLD 200
#define FC_WIDTH_CONDENSED 75
#define FC_WIDTH_NORMAL 100
#define FC_SLANT_ROMAN 0

struct FcCharSet;
struct FcPattern;
struct FcConfig;
struct FcFontSet {
    int nfont;
    FcPattern** fonts;
};

FcPattern* FcPatternCreate();
void FcPatternDestroy(FcPattern* p);
FcBool FcPatternAddString(FcPattern* p, const char* object, const FcChar8* s);
FcBool FcPatternAddInteger(FcPattern* p, const char* object, int i);
FcBool FcPatternAddBool(FcPattern* p, const char* object, FcBool b);
FcResult FcPatternGetString(const FcPattern* p, const char* object, int n, FcChar8** s);
FcResult FcPatternGetInteger(const FcPattern* p, const char* object, int n, int* i);
FcResult FcPatternGetCharSet(const FcPattern* p, const char* object, int n, FcCharSet** c);
FcBool FcConfigSubstitute(FcConfig* config, FcPattern* p, FcMatchKind kind);
void FcDefaultSubstitute(FcPattern* p);
// Every shipped face, best match for the pattern first.
FcFontSet* FcFontSort(FcConfig* config, FcPattern* p, FcBool trim, FcCharSet** csp,
                      FcResult* result);
void FcFontSetDestroy(FcFontSet* s);
FcCharSet* FcCharSetCreate();
FcCharSet* FcCharSetCopy(FcCharSet* c);
void FcCharSetDestroy(FcCharSet* c);
FcBool FcCharSetHasChar(const FcCharSet* c, FcChar32 ucs4);

// Where the shipped fonts and their "fonts.txt" are; set by the host before the first
// lookup (default "/fonts").
void varnelloSetFontDir(const char* dir);
