// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigReference.h"

#include "config/ConfigKeyMeanings.def"
#include "config/ConfigTable.h"
#include "platform/Text.h"

namespace zel {

namespace {

// Each entry of ZEL_KEY_MEANINGS becomes one KeyMeaning. Section and key are stringized, so they
// are spelled exactly as in the .def list.
#define ZEL_MEANING(Section, Key, Text) KeyMeaning { #Section, #Key, Text },
// A built-in array: deducing a std::array of some 400 elements exceeds clang's fold limit.
constexpr KeyMeaning kMeanings[] = { ZEL_KEY_MEANINGS(ZEL_MEANING) };
#undef ZEL_MEANING

// The trailing return only serves a value outside the three enumerators.
const char *kindName(KeyKind kind)
{
    switch (kind) {
    case KeyKind::String:
        return "string";
    case KeyKind::Int:
        return "integer";
    case KeyKind::Bool:
        return "TRUE/FALSE";
    }
    return "";
}

std::string defaultText(const KeyInfo &key)
{
    switch (key.kind) {
    case KeyKind::String:
        // An empty default string is shown as the word "empty", and any other default in double
        // quotes.
        return *key.defaultString ? "\"" + std::string(key.defaultString) + "\"" : "empty";
    case KeyKind::Int:
        return std::to_string(key.defaultInt);
    case KeyKind::Bool:
        return key.defaultBool ? "TRUE" : "FALSE";
    }
    return {};
}

// The fixed page text up to the KEYS heading, in man(7) markup. It must end with a newline,
// because the generated .SS and .TP lines are appended straight after it.
constexpr std::string_view kIntroduction = R"(.SH NAME
zel.ini \- the configuration file of zel
.SH SYNOPSIS
.I /etc/zel/ZEL.ini
(or the file named by
.BR \-ini= ,
the registry value INI_Path, or ZEL.ini beside the program)
.SH DESCRIPTION
The file is read once at start. It consists of sections, each a line
.BI [ Section ]
followed by lines
.IB Key = value\fR.
Section and key names are compared without regard to letter case; the first section of a
name and the first key of a name in it count. Blanks around names and values are removed,
and one pair of double quotes around a value. Lines whose first non-blank character is
";" are comments. Line ends are LF or CR LF; a CR alone is no line end.
.PP
The file may be UTF-8 (with or without byte-order mark) or UTF-16, little or big endian,
with or without byte-order mark.
.PP
.B The file must state [Browser] IniFileVersion=3.05 itself.
A file that does not (an empty file, one that is no text, one with only other sections)
stops the program, as a wrong version does, also with DisableINIVersionCheck=TRUE, which
accepts any stated version. A file that says nothing never runs the built-in defaults,
which would be a browser without restrictions.
.PP
TRUE/FALSE keys are true only for the text TRUE in any letter case; any other value,
including 1 and yes, is FALSE. An integer key reads the leading decimal number of its
value. A key that is missing takes the default shown below.
.PP
Each key can be overridden per terminal by a string value of the same name in the
registry (see
.BR zelreg (1)):
under HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER, at Software\eTarnhelm\eQuillon\e\fISection\fR,
and then at [Browser] ConfigRegLocation followed by the section's name; the last place
that holds a value wins.
.PP
File names of the [Files] keys and the like are made absolute: a name beginning with
"./" or ".\e" or without any "/" or "\e" is taken from the program's folder
(/usr/lib/zel in an installation); a value beginning with "http" is an address.
.PP
The sections [MultipleHomeTabs], [Addons], [TabNamesForced] and [PageScripts] are read
whole: each of their lines is one entry, in file order.
.PP
.B zel \-\-check\-config \-ini=\fIFILE\fR
reports unknown sections and keys (with the closest known name), values that read
differently from how they look, a version the start refuses, missing files, the registry
values the browser never reads, and every error of the lists the file names.
.B zel \-\-dump\-config
prints the configuration in effect.
.SH KEYS
Each key with its kind and default, in the order in which they are read.
)";

// Appended after the last key. Its .SH heading ends the KEYS section.
constexpr std::string_view kEnd = R"(.SH FILES
.TP
.I /etc/zel/ZEL.ini
the configuration of the kiosk session
.TP
.I /etc/zel/machine.reg
the machine's registry hive (the overlay)
.SH SEE ALSO
.BR zel (1),
.BR zel\-list (5),
.BR zelcheck (1),
.BR zelreg (1)
)";

} // namespace

std::span<const KeyMeaning> keyMeanings()
{
    return kMeanings;
}

// A linear, case-insensitive search over every meaning, where the first pair that matches wins.
const char *keyMeaning(std::string_view section, std::string_view key)
{
    for (const KeyMeaning &m : kMeanings) {
        if (platform::equalsIgnoreCase(m.section, section)
            && platform::equalsIgnoreCase(m.key, key))
            return m.text;
    }
    return nullptr;
}

std::string manText(std::string_view text)
{
    std::string out;
    // roff would take a line beginning with "." or "'" as a request. The zero-width "\&" placed in
    // front makes it plain text.
    if (!text.empty() && (text.front() == '.' || text.front() == '\''))
        out += "\\&";
    // A backslash becomes "\e", which prints a backslash, and a hyphen becomes "\-", which prints
    // as a minus. Everything else passes unchanged, newlines included, so the input must be a
    // single line. Example: "a\b-c" becomes "a\eb\-c".
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string iniReferencePage(std::string_view version)
{
    // The date field of .TH is left empty, and `version` goes into the fourth field.
    std::string page = ".TH ZEL.INI 5 \"\" \"ZEL " + std::string(version) + "\" \"File formats\"\n";
    page += kIntroduction;
    std::string_view section;
    // A .SS heading is written each time a key's section differs from the one before. The section
    // view starts empty, which forces a heading before the first key. A section only gets a single
    // heading if its keys are contiguous in the table.
    for (const KeyInfo &key : keyTable()) {
        if (key.section != section) {
            section = key.section;
            page += ".SS [" + std::string(section) + "]\n";
        }
        page += ".TP\n.B " + manText(key.key) + "\n";
        // Example: an Int key with default 30 gives "integer, default 30. ", followed by its
        // meaning.
        page += std::string(kindName(key.kind)) + ", default " + manText(defaultText(key)) + ". ";
        const char *meaning = keyMeaning(key.section, key.key);
        // A key with no meaning still gets its entry, which then ends after the default.
        page += manText(meaning ? meaning : "") + "\n";
    }
    page += kEnd;
    return page;
}

} // namespace zel
