/*
 * Translates between character set names, their numbers and the user's locale, and answers
 * questions about a set from its number. The number ties it together: it indexes the name table,
 * and the tests for Unicode and unit size rely on the order of numbering. Lookup searches the
 * table but hands "auto" to Discover, which reads the codeset part of LANG and settles on UTF-8
 * when it recognizes nothing.
 */
#include "i18n/charset.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "support/strbuf.h"
#include "sys/enviro.h"

static const char* const charSetNames[] = {
    "none",
    "utf8",
    "iso8859-1",
    "utf16-nobom",
    "shiftjis",
    "eucjp",
    "winansi",
    "winoem",
    "macosroman",
    "iso8859-15",
    "iso8859-5",
    "koi8-r",
    "cp1251",
    "utf16le",
    "utf16be",
    "utf16le-bom",
    "utf16be-bom",
    "utf16",
    "utf8-bom",
    "utf32-nobom",
    "utf32le",
    "utf32be",
    "utf32le-bom",
    "utf32be-bom",
    "utf32",
    "utf8unchecked",
    "utf8unchecked-bom",
    "cp949",
    "cp936",
    "cp950",
    "cp850",
    "cp858",
    "cp1253",
    "cp737",
    "iso8859-7",
    "cp1250",
    "cp852",
    "iso8859-2",
};

// Stops the build when a name is added or dropped without updating the count. CharSetCount returns
// the same number and must change with it; the order has to follow the CharSet enum.
static_assert(sizeof charSetNames / sizeof charSetNames[0] == 38);

const char* CharSetApi::Name(int cs)
{
    if (cs < 0 || cs >= CharSetCount())
        return nullptr;
    return charSetNames[cs];
}

CharSetApi::CharSet CharSetApi::Lookup(const char* name, Enviro* env)
{
    if (!name)
        return CSLOOKUP_ERROR;
    if (!strcmp(name, "auto"))
        return Discover(env);
    for (int i = 0; i < CharSetCount(); ++i)
        if (!strcmp(name, charSetNames[i]))
            return static_cast<CharSet>(i);
    return CSLOOKUP_ERROR;
}

static const char* LangSetting(Enviro* env)
{
    // The given Enviro wins over the process environment, which is asked when env is null or has
    // no LANG.
    const char* lang = env ? env->Get("LANG") : nullptr;
    if (!lang)
        lang = getenv("LANG");
    return lang;
}

CharSetApi::CharSet CharSetApi::Discover(Enviro* env)
{
    static const struct {
        const char* codeset;
        CharSet cs;
    } codesets[] = {
        { "ISO8859-1", ISO8859_1 },
        { "ISO8859-2", ISO8859_2 },
        { "ISO8859-5", ISO8859_5 },
        { "ISO8859-7", ISO8859_7 },
        { "ISO8859-15", ISO8859_15 },
        { "JISX0201.1976-0", SHIFTJIS },
        { "JISX0208.1983-0", SHIFTJIS },
        { "EUC-JP", EUCJP },
        { "UTF-8", UTF_8 },
        { "GB2312.1980-0", CP936 },
        { "GB18030", CP936 },
        { "KSC5601.1987-0", CP949 },
    };

    const char* lang = LangSetting(env);
    if (!lang || !strcmp(lang, "C"))
        return UTF_8;
    const char* dot = strchr(lang, '.');
    if (!dot || !dot[1])
        return UTF_8;
    const char* codeset = dot + 1;
    const char* at = strchr(codeset, '@');
    // A modifier is left out: for de_DE.ISO8859-15@euro, len is 10.
    size_t len = at ? static_cast<size_t>(at - codeset) : strlen(codeset);

    // Comparing lengths first keeps a shorter codeset such as ISO8859 from matching an entry by
    // its prefix.
    for (const auto& c : codesets)
        if (strlen(c.codeset) == len && !strncasecmp(c.codeset, codeset, len))
            return c.cs;
    return UTF_8;
}

bool CharSetApi::isUnicode(int cs)
{
    // The range is 13 to 26, which also takes in the UTF-32 sets and UTF-8 with a mark.
    return cs == UTF_8 || cs == UTF_16 || (cs >= UTF_16_LE && cs <= UTF_8_UNCHECKED_BOM);
}

int CharSetApi::Granularity(int cs)
{
    if (cs == UTF_16 || (cs >= UTF_16_LE && cs <= UTF_16_BOM))
        return 2;
    if (cs >= UTF_32 && cs <= UTF_32_BOM)
        return 4;
    if (cs >= 0 && cs < CharSetCount())
        return 1;
    return 0;
}

static char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

void CharSetApi::NormalizeLanguage(StrBuf& lang)
{
    if (lang == "jp")
        lang.Set("ja-JP");
    if (char* us = strchr(lang.Text(), '_'))
        *us = '-';
    if (char* dot = strchr(lang.Text(), '.')) {
        lang.SetEnd(dot);
        lang.Terminate();
    }
    // Tested after the cut, so en.UTF-8, now just en, is left alone, while en-us has length 5 and
    // gets its region at 3 and 4 in capitals.
    if (lang.Length() > 4) {
        lang.Text()[3] = AsciiUpper(lang.Text()[3]);
        lang.Text()[4] = AsciiUpper(lang.Text()[4]);
    }
}
