// Font lookup in the browser: the fontconfig calls the engine makes, answered from the
// font files shipped with the page. "fonts.txt" in the font folder lists one face a line,
// "file|family|weight|width" (fontconfig's weight and width numbers); a face's characters
// come from its own character map, read with FreeType the first time it is asked for.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Shared by counting: creation gives one reference, FcCharSetCopy adds one and FcCharSetDestroy
// takes one away. FcCharSetHasChar searches by halves, so `chars` must stay sorted.
struct FcCharSet {
    std::vector<FcChar32> chars;  // sorted
    int refs = 1;
};

// Serves two roles: the caller's query fills families, weight and width, while a result of
// FcFontSort fills file and charset. The charset is borrowed from a Face, so deleting a pattern
// does not release it.
struct FcPattern {
    std::vector<std::string> families;
    int weight = FC_WEIGHT_REGULAR;
    int width = FC_WIDTH_NORMAL;
    // A face in a sorted set.
    std::string file;
    FcCharSet* charset = nullptr;
};

namespace {

struct Face {
    std::string file, family;
    int weight = FC_WEIGHT_REGULAR, width = FC_WIDTH_NORMAL;
    FcCharSet* charset = nullptr;  // read on first use, kept for the process
};

std::string& fontDir() {
    static std::string dir = "/fonts";
    return dir;
}

// The list is read once, on the first call, so a font folder set after that has no effect on it.
// It is not resized later, which lets FcFontSort hold pointers to its faces. If fonts.txt cannot
// be opened the list is empty.
std::vector<Face>& faces() {
    static std::vector<Face> list = [] {
        std::vector<Face> out;
        std::ifstream in(fontDir() + "/fonts.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            Face f;
            std::string weight, width;
            // A line short of a field is skipped. With the default folder, "a.ttf|Sans|80|100"
            // gives the file "/fonts/a.ttf", weight 80 and width 100.
            if (!std::getline(fields, f.file, '|') || !std::getline(fields, f.family, '|') ||
                !std::getline(fields, weight, '|') || !std::getline(fields, width, '|'))
                continue;
            f.file = fontDir() + "/" + f.file;
            f.weight = std::atoi(weight.c_str());
            f.width = std::atoi(width.c_str());
            out.push_back(std::move(f));
        }
        return out;
    }();
    return list;
}

FcCharSet* charsetOf(Face& f) {
    if (f.charset) return f.charset;
    // Set before anything can fail: a font that cannot be read keeps an empty set, covers no
    // character and is not tried again.
    f.charset = new FcCharSet;
    static FT_Library lib = nullptr;
    if (!lib && FT_Init_FreeType(&lib) != 0) return f.charset;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, f.file.c_str(), 0, &face) != 0) return f.charset;
    FT_UInt glyph = 0;
    // FreeType reports the end of the character map with glyph 0, not with a special character
    // code.
    for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0;
         c = FT_Get_Next_Char(face, c, &glyph))
        f.charset->chars.push_back(static_cast<FcChar32>(c));
    std::sort(f.charset->chars.begin(), f.charset->chars.end());
    FT_Done_Face(face);
    return f.charset;
}

}  // namespace

void varnelloSetFontDir(const char* dir) {
    fontDir() = dir;
}

FcPattern* FcPatternCreate() {
    return new FcPattern;
}
void FcPatternDestroy(FcPattern* p) {
    delete p;
}

FcBool FcPatternAddString(FcPattern* p, const char* object, const FcChar8* s) {
    if (std::string(object) != FC_FAMILY) return FcFalse;
    p->families.emplace_back(reinterpret_cast<const char*>(s));
    return FcTrue;
}

// Answers true for other properties too, though they are dropped: the sort looks only at families,
// weight and width.
FcBool FcPatternAddInteger(FcPattern* p, const char* object, int i) {
    std::string o = object;
    if (o == FC_WEIGHT)
        p->weight = i;
    else if (o == FC_WIDTH)
        p->width = i;
    return FcTrue;
}

FcBool FcPatternAddBool(FcPattern*, const char*, FcBool) {
    return FcTrue;
}
FcBool FcConfigSubstitute(FcConfig*, FcPattern*, FcMatchKind) {
    return FcTrue;
}
void FcDefaultSubstitute(FcPattern*) {}

// The text belongs to the pattern and is gone once the pattern is destroyed. A query pattern has
// no file and gets no match.
FcResult FcPatternGetString(const FcPattern* p, const char* object, int n, FcChar8** s) {
    if (n != 0 || std::string(object) != FC_FILE || p->file.empty()) return FcResultNoMatch;
    *s = reinterpret_cast<FcChar8*>(const_cast<char*>(p->file.c_str()));
    return FcResultMatch;
}

FcResult FcPatternGetInteger(const FcPattern*, const char* object, int n, int* i) {
    if (n != 0 || std::string(object) != FC_INDEX) return FcResultNoMatch;
    *i = 0;  // every shipped file holds one face
    return FcResultMatch;
}

// No reference is added. The Face's own one keeps the set alive, so a caller should destroy only
// what it created or copied.
FcResult FcPatternGetCharSet(const FcPattern* p, const char* object, int n, FcCharSet** c) {
    if (n != 0 || std::string(object) != FC_CHARSET || !p->charset) return FcResultNoMatch;
    *c = p->charset;
    return FcResultMatch;
}

// As fontconfig sorts: the families in the pattern's order first (the nearest weight and
// width first within one), then every other face; "sans-serif" matches any.
FcFontSet* FcFontSort(FcConfig*, FcPattern* p, FcBool, FcCharSet**, FcResult* result) {
    std::vector<Face*> order;
    // A step in width counts four times a step in weight. For a query of 80 and 100, a bold face
    // (200, 100) is 120 away and a condensed one (80, 75) is 100 away, so the condensed one comes
    // first.
    auto distance = [&](const Face* f) {
        return std::abs(f->weight - p->weight) + 4 * std::abs(f->width - p->width);
    };
    // Appends the faces that pass `keep` and are not in the order yet, so a face appears once even
    // if its family is asked for twice. The stable sort leaves equally distant faces in the order
    // of fonts.txt.
    auto take = [&](auto keep) {
        std::vector<Face*> group;
        for (Face& f : faces())
            if (keep(f) && std::find(order.begin(), order.end(), &f) == order.end())
                group.push_back(&f);
        std::stable_sort(group.begin(), group.end(),
                         [&](const Face* a, const Face* b) { return distance(a) < distance(b); });
        order.insert(order.end(), group.begin(), group.end());
    };
    // Names are compared exactly. A family that no face has adds nothing, and the last take brings
    // in whatever is left.
    for (const std::string& fam : p->families) take([&](const Face& f) { return f.family == fam; });
    take([](const Face&) { return true; });

    auto* set = new FcFontSet;
    set->nfont = static_cast<int>(order.size());
    set->fonts = new FcPattern*[order.size() + 1];
    for (size_t i = 0; i < order.size(); ++i) {
        auto* face = new FcPattern;
        face->file = order[i]->file;
        // The first sort opens every listed font to read its characters; later sorts reuse the
        // sets.
        face->charset = charsetOf(*order[i]);
        set->fonts[i] = face;
    }
    // With no faces the caller still gets a set, with nfont 0, and has to destroy it.
    if (result) *result = order.empty() ? FcResultNoMatch : FcResultMatch;
    return set;
}

void FcFontSetDestroy(FcFontSet* s) {
    // The character sets stay, as the faces own them and the next sort hands them out again.
    for (int i = 0; i < s->nfont; ++i) delete s->fonts[i];
    delete[] s->fonts;
    delete s;
}

FcCharSet* FcCharSetCreate() {
    return new FcCharSet;
}
FcCharSet* FcCharSetCopy(FcCharSet* c) {
    ++c->refs;
    return c;
}
void FcCharSetDestroy(FcCharSet* c) {
    if (c && --c->refs == 0) delete c;
}

FcBool FcCharSetHasChar(const FcCharSet* c, FcChar32 ucs4) {
    return std::binary_search(c->chars.begin(), c->chars.end(), ucs4) ? FcTrue : FcFalse;
}
