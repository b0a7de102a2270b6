#include "tools/discogs.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "platform/cp437.h"

namespace kv::tool {
namespace {

// The stand-ins, block by block. A letter with marks stands in as its letter without them, a
// ligature or thorn as its letters; every text is printable ASCII, so that it is the same in
// UTF-8 and in code page 437 and can be turned to capitals like any typed letter.
struct StandIn {
  char32_t cp;
  const char* text;
};

// Latin-1 Supplement: what code page 437 lacks, and the no-break space, which it has (0xFF) but
// which no one can type into the form: a name holding it would match neither the same name typed
// with a blank nor sort beside it.
constexpr StandIn kLatin1Supplement[] = {
    {U'\u00A0', " "}, {U'¦', "|"}, {U'©', "(C)"}, {U'\u00AD', ""}, {U'®', "(R)"}, {U'³', "3"},
    {U'´', "'"},      {U'¸', ","}, {U'¹', "1"},   {U'¾', "3/4"},   {U'À', "A"},   {U'Á', "A"},
    {U'Â', "A"},      {U'Ã', "A"}, {U'È', "E"},   {U'Ê', "E"},     {U'Ë', "E"},   {U'Ì', "I"},
    {U'Í', "I"},      {U'Î', "I"}, {U'Ï', "I"},   {U'Ð', "D"},     {U'Ò', "O"},   {U'Ó', "O"},
    {U'Ô', "O"},      {U'Õ', "O"}, {U'×', "x"},   {U'Ø', "O"},     {U'Ù', "U"},   {U'Ú', "U"},
    {U'Û', "U"},      {U'Ý', "Y"}, {U'Þ', "TH"},  {U'ã', "a"},     {U'ð', "d"},   {U'õ', "o"},
    {U'ø', "o"},      {U'ý', "y"}, {U'þ', "th"},
};

// Latin Extended-A: the letters of the Central European, Baltic, Turkish and Maltese alphabets.
constexpr StandIn kLatinExtendedA[] = {
    {U'Ā', "A"}, {U'ā', "a"},  {U'Ă', "A"},  {U'ă', "a"},  {U'Ą', "A"}, {U'ą', "a"},  {U'Ć', "C"},
    {U'ć', "c"}, {U'Ĉ', "C"},  {U'ĉ', "c"},  {U'Ċ', "C"},  {U'ċ', "c"}, {U'Č', "C"},  {U'č', "c"},
    {U'Ď', "D"}, {U'ď', "d"},  {U'Đ', "D"},  {U'đ', "d"},  {U'Ē', "E"}, {U'ē', "e"},  {U'Ĕ', "E"},
    {U'ĕ', "e"}, {U'Ė', "E"},  {U'ė', "e"},  {U'Ę', "E"},  {U'ę', "e"}, {U'Ě', "E"},  {U'ě', "e"},
    {U'Ĝ', "G"}, {U'ĝ', "g"},  {U'Ğ', "G"},  {U'ğ', "g"},  {U'Ġ', "G"}, {U'ġ', "g"},  {U'Ģ', "G"},
    {U'ģ', "g"}, {U'Ĥ', "H"},  {U'ĥ', "h"},  {U'Ħ', "H"},  {U'ħ', "h"}, {U'Ĩ', "I"},  {U'ĩ', "i"},
    {U'Ī', "I"}, {U'ī', "i"},  {U'Ĭ', "I"},  {U'ĭ', "i"},  {U'Į', "I"}, {U'į', "i"},  {U'İ', "I"},
    {U'ı', "i"}, {U'Ĳ', "IJ"}, {U'ĳ', "ij"}, {U'Ĵ', "J"},  {U'ĵ', "j"}, {U'Ķ', "K"},  {U'ķ', "k"},
    {U'ĸ', "k"}, {U'Ĺ', "L"},  {U'ĺ', "l"},  {U'Ļ', "L"},  {U'ļ', "l"}, {U'Ľ', "L"},  {U'ľ', "l"},
    {U'Ŀ', "L"}, {U'ŀ', "l"},  {U'Ł', "L"},  {U'ł', "l"},  {U'Ń', "N"}, {U'ń', "n"},  {U'Ņ', "N"},
    {U'ņ', "n"}, {U'Ň', "N"},  {U'ň', "n"},  {U'ŉ', "'n"}, {U'Ŋ', "N"}, {U'ŋ', "n"},  {U'Ō', "O"},
    {U'ō', "o"}, {U'Ŏ', "O"},  {U'ŏ', "o"},  {U'Ő', "O"},  {U'ő', "o"}, {U'Œ', "OE"}, {U'œ', "oe"},
    {U'Ŕ', "R"}, {U'ŕ', "r"},  {U'Ŗ', "R"},  {U'ŗ', "r"},  {U'Ř', "R"}, {U'ř', "r"},  {U'Ś', "S"},
    {U'ś', "s"}, {U'Ŝ', "S"},  {U'ŝ', "s"},  {U'Ş', "S"},  {U'ş', "s"}, {U'Š', "S"},  {U'š', "s"},
    {U'Ţ', "T"}, {U'ţ', "t"},  {U'Ť', "T"},  {U'ť', "t"},  {U'Ŧ', "T"}, {U'ŧ', "t"},  {U'Ũ', "U"},
    {U'ũ', "u"}, {U'Ū', "U"},  {U'ū', "u"},  {U'Ŭ', "U"},  {U'ŭ', "u"}, {U'Ů', "U"},  {U'ů', "u"},
    {U'Ű', "U"}, {U'ű', "u"},  {U'Ų', "U"},  {U'ų', "u"},  {U'Ŵ', "W"}, {U'ŵ', "w"},  {U'Ŷ', "Y"},
    {U'ŷ', "y"}, {U'Ÿ', "Y"},  {U'Ź', "Z"},  {U'ź', "z"},  {U'Ż', "Z"}, {U'ż', "z"},  {U'Ž', "Z"},
    {U'ž', "z"}, {U'ſ', "s"},
};

// Latin Extended-B: the letters with hooks and strokes of African alphabets, Pinyin with its
// tones (ǎ ǐ ǒ ǔ), Romanian (ș ț), the digraphs of Croatian and the letters with horns of
// Vietnamese.
constexpr StandIn kLatinExtendedB[] = {
    {U'ƀ', "b"},  {U'Ɓ', "B"},  {U'Ƃ', "B"},  {U'ƃ', "b"},  {U'Ƈ', "C"},  {U'ƈ', "c"},
    {U'Ɖ', "D"},  {U'Ɗ', "D"},  {U'Ƌ', "D"},  {U'ƌ', "d"},  {U'Ǝ', "E"},  {U'Ə', "E"},
    {U'Ɛ', "E"},  {U'Ƒ', "F"},  {U'Ɠ', "G"},  {U'Ɨ', "I"},  {U'Ƙ', "K"},  {U'ƙ', "k"},
    {U'ƚ', "l"},  {U'Ɲ', "N"},  {U'ƞ', "n"},  {U'Ɵ', "O"},  {U'Ơ', "O"},  {U'ơ', "o"},
    {U'Ƥ', "P"},  {U'ƥ', "p"},  {U'ƫ', "t"},  {U'Ƭ', "T"},  {U'ƭ', "t"},  {U'Ʈ', "T"},
    {U'Ư', "U"},  {U'ư', "u"},  {U'Ʋ', "V"},  {U'Ƴ', "Y"},  {U'ƴ', "y"},  {U'Ƶ', "Z"},
    {U'ƶ', "z"},  {U'ǃ', "!"},  {U'Ǆ', "DZ"}, {U'ǅ', "Dz"}, {U'ǆ', "dz"}, {U'Ǉ', "LJ"},
    {U'ǈ', "Lj"}, {U'ǉ', "lj"}, {U'Ǌ', "NJ"}, {U'ǋ', "Nj"}, {U'ǌ', "nj"}, {U'Ǎ', "A"},
    {U'ǎ', "a"},  {U'Ǐ', "I"},  {U'ǐ', "i"},  {U'Ǒ', "O"},  {U'ǒ', "o"},  {U'Ǔ', "U"},
    {U'ǔ', "u"},  {U'Ǖ', "U"},  {U'ǖ', "u"},  {U'Ǘ', "U"},  {U'ǘ', "u"},  {U'Ǚ', "U"},
    {U'ǚ', "u"},  {U'Ǜ', "U"},  {U'ǜ', "u"},  {U'ǝ', "e"},  {U'Ǟ', "A"},  {U'ǟ', "a"},
    {U'Ǡ', "A"},  {U'ǡ', "a"},  {U'Ǣ', "AE"}, {U'ǣ', "ae"}, {U'Ǥ', "G"},  {U'ǥ', "g"},
    {U'Ǧ', "G"},  {U'ǧ', "g"},  {U'Ǩ', "K"},  {U'ǩ', "k"},  {U'Ǫ', "O"},  {U'ǫ', "o"},
    {U'Ǭ', "O"},  {U'ǭ', "o"},  {U'ǰ', "j"},  {U'Ǳ', "DZ"}, {U'ǲ', "Dz"}, {U'ǳ', "dz"},
    {U'Ǵ', "G"},  {U'ǵ', "g"},  {U'Ǹ', "N"},  {U'ǹ', "n"},  {U'Ǻ', "A"},  {U'ǻ', "a"},
    {U'Ǽ', "AE"}, {U'ǽ', "ae"}, {U'Ǿ', "O"},  {U'ǿ', "o"},  {U'Ȁ', "A"},  {U'ȁ', "a"},
    {U'Ȃ', "A"},  {U'ȃ', "a"},  {U'Ȅ', "E"},  {U'ȅ', "e"},  {U'Ȇ', "E"},  {U'ȇ', "e"},
    {U'Ȉ', "I"},  {U'ȉ', "i"},  {U'Ȋ', "I"},  {U'ȋ', "i"},  {U'Ȍ', "O"},  {U'ȍ', "o"},
    {U'Ȏ', "O"},  {U'ȏ', "o"},  {U'Ȑ', "R"},  {U'ȑ', "r"},  {U'Ȓ', "R"},  {U'ȓ', "r"},
    {U'Ȕ', "U"},  {U'ȕ', "u"},  {U'Ȗ', "U"},  {U'ȗ', "u"},  {U'Ș', "S"},  {U'ș', "s"},
    {U'Ț', "T"},  {U'ț', "t"},  {U'Ȟ', "H"},  {U'ȟ', "h"},  {U'Ƞ', "N"},  {U'ȡ', "d"},
    {U'Ȥ', "Z"},  {U'ȥ', "z"},  {U'Ȧ', "A"},  {U'ȧ', "a"},  {U'Ȩ', "E"},  {U'ȩ', "e"},
    {U'Ȫ', "O"},  {U'ȫ', "o"},  {U'Ȭ', "O"},  {U'ȭ', "o"},  {U'Ȯ', "O"},  {U'ȯ', "o"},
    {U'Ȱ', "O"},  {U'ȱ', "o"},  {U'Ȳ', "Y"},  {U'ȳ', "y"},  {U'ȴ', "l"},  {U'ȵ', "n"},
    {U'ȶ', "t"},  {U'ȷ', "j"},  {U'Ⱥ', "A"},  {U'Ȼ', "C"},  {U'ȼ', "c"},  {U'Ƚ', "L"},
    {U'Ⱦ', "T"},  {U'ȿ', "s"},  {U'ɀ', "z"},  {U'Ƀ', "B"},  {U'Ʉ', "U"},  {U'Ɇ', "E"},
    {U'ɇ', "e"},  {U'Ɉ', "J"},  {U'ɉ', "j"},  {U'Ɋ', "Q"},  {U'ɋ', "q"},  {U'Ɍ', "R"},
    {U'ɍ', "r"},  {U'Ɏ', "Y"},  {U'ɏ', "y"},
};

// Latin Extended Additional: letters with dots and lines below, and every Vietnamese letter with
// its tone marks (ạ ả ấ ầ ẩ ẫ ậ ... ỹ).
constexpr StandIn kLatinExtendedAdditional[] = {
    {U'Ḁ', "A"}, {U'ḁ', "a"}, {U'Ḃ', "B"}, {U'ḃ', "b"}, {U'Ḅ', "B"},  {U'ḅ', "b"},  {U'Ḇ', "B"},
    {U'ḇ', "b"}, {U'Ḉ', "C"}, {U'ḉ', "c"}, {U'Ḋ', "D"}, {U'ḋ', "d"},  {U'Ḍ', "D"},  {U'ḍ', "d"},
    {U'Ḏ', "D"}, {U'ḏ', "d"}, {U'Ḑ', "D"}, {U'ḑ', "d"}, {U'Ḓ', "D"},  {U'ḓ', "d"},  {U'Ḕ', "E"},
    {U'ḕ', "e"}, {U'Ḗ', "E"}, {U'ḗ', "e"}, {U'Ḙ', "E"}, {U'ḙ', "e"},  {U'Ḛ', "E"},  {U'ḛ', "e"},
    {U'Ḝ', "E"}, {U'ḝ', "e"}, {U'Ḟ', "F"}, {U'ḟ', "f"}, {U'Ḡ', "G"},  {U'ḡ', "g"},  {U'Ḣ', "H"},
    {U'ḣ', "h"}, {U'Ḥ', "H"}, {U'ḥ', "h"}, {U'Ḧ', "H"}, {U'ḧ', "h"},  {U'Ḩ', "H"},  {U'ḩ', "h"},
    {U'Ḫ', "H"}, {U'ḫ', "h"}, {U'Ḭ', "I"}, {U'ḭ', "i"}, {U'Ḯ', "I"},  {U'ḯ', "i"},  {U'Ḱ', "K"},
    {U'ḱ', "k"}, {U'Ḳ', "K"}, {U'ḳ', "k"}, {U'Ḵ', "K"}, {U'ḵ', "k"},  {U'Ḷ', "L"},  {U'ḷ', "l"},
    {U'Ḹ', "L"}, {U'ḹ', "l"}, {U'Ḻ', "L"}, {U'ḻ', "l"}, {U'Ḽ', "L"},  {U'ḽ', "l"},  {U'Ḿ', "M"},
    {U'ḿ', "m"}, {U'Ṁ', "M"}, {U'ṁ', "m"}, {U'Ṃ', "M"}, {U'ṃ', "m"},  {U'Ṅ', "N"},  {U'ṅ', "n"},
    {U'Ṇ', "N"}, {U'ṇ', "n"}, {U'Ṉ', "N"}, {U'ṉ', "n"}, {U'Ṋ', "N"},  {U'ṋ', "n"},  {U'Ṍ', "O"},
    {U'ṍ', "o"}, {U'Ṏ', "O"}, {U'ṏ', "o"}, {U'Ṑ', "O"}, {U'ṑ', "o"},  {U'Ṓ', "O"},  {U'ṓ', "o"},
    {U'Ṕ', "P"}, {U'ṕ', "p"}, {U'Ṗ', "P"}, {U'ṗ', "p"}, {U'Ṙ', "R"},  {U'ṙ', "r"},  {U'Ṛ', "R"},
    {U'ṛ', "r"}, {U'Ṝ', "R"}, {U'ṝ', "r"}, {U'Ṟ', "R"}, {U'ṟ', "r"},  {U'Ṡ', "S"},  {U'ṡ', "s"},
    {U'Ṣ', "S"}, {U'ṣ', "s"}, {U'Ṥ', "S"}, {U'ṥ', "s"}, {U'Ṧ', "S"},  {U'ṧ', "s"},  {U'Ṩ', "S"},
    {U'ṩ', "s"}, {U'Ṫ', "T"}, {U'ṫ', "t"}, {U'Ṭ', "T"}, {U'ṭ', "t"},  {U'Ṯ', "T"},  {U'ṯ', "t"},
    {U'Ṱ', "T"}, {U'ṱ', "t"}, {U'Ṳ', "U"}, {U'ṳ', "u"}, {U'Ṵ', "U"},  {U'ṵ', "u"},  {U'Ṷ', "U"},
    {U'ṷ', "u"}, {U'Ṹ', "U"}, {U'ṹ', "u"}, {U'Ṻ', "U"}, {U'ṻ', "u"},  {U'Ṽ', "V"},  {U'ṽ', "v"},
    {U'Ṿ', "V"}, {U'ṿ', "v"}, {U'Ẁ', "W"}, {U'ẁ', "w"}, {U'Ẃ', "W"},  {U'ẃ', "w"},  {U'Ẅ', "W"},
    {U'ẅ', "w"}, {U'Ẇ', "W"}, {U'ẇ', "w"}, {U'Ẉ', "W"}, {U'ẉ', "w"},  {U'Ẋ', "X"},  {U'ẋ', "x"},
    {U'Ẍ', "X"}, {U'ẍ', "x"}, {U'Ẏ', "Y"}, {U'ẏ', "y"}, {U'Ẑ', "Z"},  {U'ẑ', "z"},  {U'Ẓ', "Z"},
    {U'ẓ', "z"}, {U'Ẕ', "Z"}, {U'ẕ', "z"}, {U'ẖ', "h"}, {U'ẗ', "t"},  {U'ẘ', "w"},  {U'ẙ', "y"},
    {U'ẚ', "a"}, {U'ẛ', "s"}, {U'ẜ', "s"}, {U'ẝ', "s"}, {U'ẞ', "SS"}, {U'Ạ', "A"},  {U'ạ', "a"},
    {U'Ả', "A"}, {U'ả', "a"}, {U'Ấ', "A"}, {U'ấ', "a"}, {U'Ầ', "A"},  {U'ầ', "a"},  {U'Ẩ', "A"},
    {U'ẩ', "a"}, {U'Ẫ', "A"}, {U'ẫ', "a"}, {U'Ậ', "A"}, {U'ậ', "a"},  {U'Ắ', "A"},  {U'ắ', "a"},
    {U'Ằ', "A"}, {U'ằ', "a"}, {U'Ẳ', "A"}, {U'ẳ', "a"}, {U'Ẵ', "A"},  {U'ẵ', "a"},  {U'Ặ', "A"},
    {U'ặ', "a"}, {U'Ẹ', "E"}, {U'ẹ', "e"}, {U'Ẻ', "E"}, {U'ẻ', "e"},  {U'Ẽ', "E"},  {U'ẽ', "e"},
    {U'Ế', "E"}, {U'ế', "e"}, {U'Ề', "E"}, {U'ề', "e"}, {U'Ể', "E"},  {U'ể', "e"},  {U'Ễ', "E"},
    {U'ễ', "e"}, {U'Ệ', "E"}, {U'ệ', "e"}, {U'Ỉ', "I"}, {U'ỉ', "i"},  {U'Ị', "I"},  {U'ị', "i"},
    {U'Ọ', "O"}, {U'ọ', "o"}, {U'Ỏ', "O"}, {U'ỏ', "o"}, {U'Ố', "O"},  {U'ố', "o"},  {U'Ồ', "O"},
    {U'ồ', "o"}, {U'Ổ', "O"}, {U'ổ', "o"}, {U'Ỗ', "O"}, {U'ỗ', "o"},  {U'Ộ', "O"},  {U'ộ', "o"},
    {U'Ớ', "O"}, {U'ớ', "o"}, {U'Ờ', "O"}, {U'ờ', "o"}, {U'Ở', "O"},  {U'ở', "o"},  {U'Ỡ', "O"},
    {U'ỡ', "o"}, {U'Ợ', "O"}, {U'ợ', "o"}, {U'Ụ', "U"}, {U'ụ', "u"},  {U'Ủ', "U"},  {U'ủ', "u"},
    {U'Ứ', "U"}, {U'ứ', "u"}, {U'Ừ', "U"}, {U'ừ', "u"}, {U'Ử', "U"},  {U'ử', "u"},  {U'Ữ', "U"},
    {U'ữ', "u"}, {U'Ự', "U"}, {U'ự', "u"}, {U'Ỳ', "Y"}, {U'ỳ', "y"},  {U'Ỵ', "Y"},  {U'ỵ', "y"},
    {U'Ỷ', "Y"}, {U'ỷ', "y"}, {U'Ỹ', "Y"}, {U'ỹ', "y"}, {U'Ỻ', "LL"}, {U'ỻ', "ll"}, {U'Ỿ', "Y"},
    {U'ỿ', "y"},
};

// Letters of the IPA block that some alphabets use (the schwa of Azerbaijani).
constexpr StandIn kOtherLetters[] = {{U'ɐ', "a"}, {U'ɑ', "a"}, {U'ɔ', "o"}, {U'ə', "e"},
                                     {U'ɛ', "e"}, {U'ɡ', "g"}, {U'ɨ', "i"}, {U'ɪ', "i"},
                                     {U'ʊ', "u"}, {U'ʋ', "v"}};

// Spacing accents and apostrophes, which often stand where a plain apostrophe was meant.
constexpr StandIn kSpacingMarks[] = {{U'ʹ', "'"}, {U'ʺ', "\""}, {U'ʻ', "'"}, {U'ʼ', "'"},
                                     {U'ʽ', "'"}, {U'ˆ', "^"},  {U'ˈ', "'"}, {U'ˊ', "'"},
                                     {U'ˋ', "`"}, {U'˜', "~"},  {U'˝', "\""}};

// Typographic punctuation: spaces of every width, the invisible joiners and direction marks,
// dashes, quotation marks, the ellipsis and their kin.
constexpr StandIn kPunctuation[] = {
    {U'\u2000', " "}, {U'\u2001', " "}, {U'\u2002', " "}, {U'\u2003', " "}, {U'\u2004', " "},
    {U'\u2005', " "}, {U'\u2006', " "}, {U'\u2007', " "}, {U'\u2008', " "}, {U'\u2009', " "},
    {U'\u200A', " "}, {U'\u200B', ""},  {U'\u200C', ""},  {U'\u200D', ""},  {U'\u200E', ""},
    {U'\u200F', ""},  {U'‐', "-"},      {U'‑', "-"},      {U'‒', "-"},      {U'–', "-"},
    {U'—', "-"},      {U'―', "-"},      {U'‖', "||"},     {U'‗', "_"},      {U'‘', "'"},
    {U'’', "'"},      {U'‚', "'"},      {U'‛', "'"},      {U'“', "\""},     {U'”', "\""},
    {U'„', "\""},     {U'‟', "\""},     {U'†', "+"},      {U'․', "."},      {U'‥', ".."},
    {U'…', "..."},    {U'\u202A', ""},  {U'\u202B', ""},  {U'\u202C', ""},  {U'\u202D', ""},
    {U'\u202E', ""},  {U'\u202F', " "}, {U'′', "'"},      {U'″', "\""},     {U'‵', "`"},
    {U'‹', "<"},      {U'›', ">"},      {U'⁄', "/"},      {U'⁇', "??"},     {U'⁈', "?!"},
    {U'⁉', "!?"},     {U'⁎', "*"},      {U'⁓', "~"},      {U'\u205F', " "}, {U'\u2060', ""},
    {U'\u2066', ""},  {U'\u2067', ""},  {U'\u2068', ""},  {U'\u2069', ""},  {U'\u3000', " "},
    {U'\uFEFF', ""}};

// Signs that turn up in titles and catalogue numbers.
constexpr StandIn kSigns[] = {{U'⁰', "0"},  {U'⁴', "4"},   {U'⁵', "5"},  {U'⁶', "6"},
                              {U'⁷', "7"},  {U'⁸', "8"},   {U'⁹', "9"},  {U'€', "EUR"},
                              {U'№', "No"}, {U'℗', "(P)"}, {U'™', "TM"}, {U'−', "-"},
                              {U'∕', "/"},  {U'∗', "*"},   {U'∣', "|"},  {U'∼', "~"}};

// Glyphs that code page 437 has, but only on the bytes a printer takes as control codes.
constexpr StandIn kPrinterControlGlyphs[] = {
    {U'•', "*"}, {U'‼', "!!"}, {U'←', "<-"}, {U'→', "->"}, {U'↔', "<->"}};

const std::unordered_map<char32_t, std::string_view>& stand_in_table() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<char32_t, std::string_view>;
    auto add = [t](const auto& entries) {
      for (const StandIn& e : entries) t->emplace(e.cp, e.text);
    };
    add(kLatin1Supplement);
    add(kLatinExtendedA);
    add(kLatinExtendedB);
    add(kLatinExtendedAdditional);
    add(kOtherLetters);
    add(kSpacingMarks);
    add(kPunctuation);
    add(kSigns);
    add(kPrinterControlGlyphs);
    return t;
  }();
  return *table;
}

// Combining accents (text written as a letter followed by its marks) and variation selectors
// give nothing: the letter before them stays, plain.
bool is_invisible_mark(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0xFE00 && cp <= 0xFE0F);
}

// The full-width forms of ASCII (Ａ, ｂ, ！) are ASCII at another width.
constexpr char32_t kFirstFullWidth = 0xFF01, kLastFullWidth = 0xFF5E, kFullWidthOffset = 0xFEE0;

}  // namespace

std::optional<std::string> plain_stand_in(char32_t cp) {
  if (is_invisible_mark(cp)) return std::string();
  if (cp >= kFirstFullWidth && cp <= kLastFullWidth) {
    return std::string(1, static_cast<char>(cp - kFullWidthOffset));
  }
  const auto& table = stand_in_table();
  auto it = table.find(cp);
  if (it == table.end()) return std::nullopt;
  return std::string(it->second);
}

namespace {

// ---- One row -------------------------------------------------------------------------------

std::string code_point(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

std::string_view field_at(const std::vector<std::string>& fields, int index) {
  if (index < 0 || static_cast<size_t>(index) >= fields.size()) return {};
  return fields[static_cast<size_t>(index)];
}

bool is_line_break(char32_t cp) {
  return cp == U'\n' || cp == U'\r' || cp == U'\u0085' || cp == U'\u2028' || cp == U'\u2029';
}

// Why a column that the album is made from cannot be read, or empty when it can.
std::string unreadable(std::string_view utf8, const char* column) {
  std::u32string cps;
  if (!cp437::decode_utf8(utf8, cps)) return std::string(column) + " is not valid UTF-8 text";
  for (char32_t cp : cps) {
    if (is_line_break(cp)) return std::string(column) + " holds a line break";
    if (cp < 0x20 || cp == 0x7F) {
      return std::string(column) + " holds the control character " + code_point(cp);
    }
  }
  return "";
}

// The byte a field stores for this character as it is, if there is one.
std::optional<unsigned char> printable_byte(char32_t cp) {
  if (cp == U'\u00A0') return std::nullopt;  // a no-break space is stored as a blank
  auto byte = cp437::from_unicode(cp);
  if (!byte || cp437::is_control(*byte)) return std::nullopt;
  return byte;
}

struct Replacement {
  char32_t cp;
  std::string text;
};

// The code page 437 bytes of a text, every character a field cannot hold replaced by its stand-in
// or "?"; each character replaced is listed once.
std::string field_bytes(const std::u32string& cps, std::vector<Replacement>& replaced) {
  std::string bytes;
  for (char32_t cp : cps) {
    if (auto byte = printable_byte(cp)) {
      bytes += static_cast<char>(*byte);
      continue;
    }
    std::string text = plain_stand_in(cp).value_or("?");
    bytes += text;
    bool listed = false;
    for (const Replacement& r : replaced) listed = listed || r.cp == cp;
    if (!listed) replaced.push_back({cp, text});
  }
  return bytes;
}

// As the form's upper-case fields store text: a to z become A to Z, nothing else changes.
void to_capitals(std::string& bytes) {
  for (char& c : bytes) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// "Ł (U+0141) became "L"", "U+00A0 became " "": a character that shows nothing is named by its
// code point alone.
std::string describe(const Replacement& r) {
  bool shows = r.text != "" && r.text != " ";
  std::string what;
  if (shows) cp437::append_utf8(what, r.cp);
  what += shows ? " (" + code_point(r.cp) : code_point(r.cp);
  if (auto byte = cp437::from_unicode(r.cp); byte && cp437::is_control(*byte)) {
    what += ", a printer control code";
  }
  if (shows) what += ")";
  if (r.text.empty()) return what + " was left out";
  return what + " became \"" + r.text + "\"";
}

// Fits a text to a field, noting each change made to fit it; `utf8` was found readable.
template <size_t N>
void fit(std::string_view utf8, const char* field, bool capitals, Text<N>& out,
         std::vector<std::string>& notes) {
  std::u32string cps;
  cp437::decode_utf8(utf8, cps);
  std::vector<Replacement> replaced;
  std::string bytes = field_bytes(cps, replaced);
  if (capitals) to_capitals(bytes);
  std::string_view text(bytes);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  out.assign(text);  // cuts to the field
  std::string kept = "kept \"" + cp437::to_utf8(out.trimmed()) + "\"";
  if (!replaced.empty()) {
    std::string note = std::string(field) + ": ";
    for (size_t i = 0; i < replaced.size(); ++i) note += (i ? ", " : "") + describe(replaced[i]);
    notes.push_back(note + "; " + kept);
  }
  if (text.size() > N) {
    notes.push_back(std::string(field) + " cut to " + std::to_string(N) + " characters: " + kept);
  }
}

// The database tells apart artists of the same name by a number in brackets: "The Band (2)".
std::string_view without_disambiguation(std::string_view artist) {
  if (!artist.ends_with(')')) return artist;
  size_t open = artist.rfind('(');
  if (open == std::string_view::npos || open == 0 || artist[open - 1] != ' ') return artist;
  std::string_view number = artist.substr(open + 1, artist.size() - open - 2);
  if (number.empty()) return artist;
  for (char c : number) {
    if (c < '0' || c > '9') return artist;
  }
  return artist.substr(0, open - 1);
}

bool digits(std::string_view text, size_t count) {
  if (text.size() != count) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// The year of YYYY, YYYY-MM or YYYY-MM-DD; a month or day of 00 stands for one not known.
std::optional<int16_t> year_of_date(std::string_view date) {
  std::string_view year = date.substr(0, 4), rest = date.size() > 4 ? date.substr(4) : "";
  if (!digits(year, 4)) return std::nullopt;
  if (rest.empty()) return static_cast<int16_t>(number(year));
  if (rest[0] != '-' || rest.size() < 3 || !digits(rest.substr(1, 2), 2)) return std::nullopt;
  if (number(rest.substr(1, 2)) > 12) return std::nullopt;
  rest.remove_prefix(3);
  if (!rest.empty()) {
    if (rest.size() != 3 || rest[0] != '-' || !digits(rest.substr(1), 2)) return std::nullopt;
    if (number(rest.substr(1)) > 31) return std::nullopt;
  }
  return static_cast<int16_t>(number(year));
}

int16_t year_released(std::string_view released, std::vector<std::string>& notes) {
  std::string_view date = released;
  while (!date.empty() && date.front() == ' ') date.remove_prefix(1);
  while (!date.empty() && date.back() == ' ') date.remove_suffix(1);
  if (date.empty()) return 0;
  if (auto year = year_of_date(date)) return *year;
  notes.push_back("Released \"" + std::string(released) +
                  "\" is not a year or a date: YEARREL left 0");
  return 0;
}

}  // namespace

std::optional<DiscogsColumns> discogs_columns(const std::vector<std::string>& header,
                                              std::string& problem) {
  DiscogsColumns columns;
  auto find = [&header](std::string_view name) {
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return static_cast<int>(i);
    }
    return -1;
  };
  columns.catalog = find("Catalog#");
  columns.artist = find("Artist");
  columns.title = find("Title");
  columns.released = find("Released");
  if (columns.artist >= 0 && columns.title >= 0) return columns;
  std::string missing = columns.artist < 0 && columns.title < 0 ? "no Artist and no Title column"
                        : columns.artist < 0                    ? "no Artist column"
                                                                : "no Title column";
  problem = "the header has " + missing + ": this is not a Discogs collection export";
  return std::nullopt;
}

std::optional<DiscogsAlbum> album_from_discogs(const DiscogsColumns& columns,
                                               const std::vector<std::string>& fields,
                                               bool keep_case, std::string& problem) {
  std::string_view artist = field_at(fields, columns.artist),
                   title = field_at(fields, columns.title),
                   catalog = field_at(fields, columns.catalog),
                   released = field_at(fields, columns.released);
  for (auto [text, column] : {std::pair{artist, "Artist"}, std::pair{title, "Title"},
                              std::pair{catalog, "Catalog#"}, std::pair{released, "Released"}}) {
    problem = unreadable(text, column);
    if (!problem.empty()) return std::nullopt;
  }
  DiscogsAlbum album;
  fit(without_disambiguation(artist), "NAME", !keep_case, album.record.NAME, album.notes);
  fit(title, "ALBUM", !keep_case, album.record.ALBUM, album.notes);
  fit(catalog, "ORDERNUM", !keep_case, album.record.ORDERNUM, album.notes);
  album.record.YEARREL = year_released(released, album.notes);
  if (album.record.NAME.blank()) {
    problem = "Artist leaves NAME empty, and an album needs a group name";
    return std::nullopt;
  }
  if (album.record.ALBUM.blank()) {
    problem = "Title leaves ALBUM empty, and an album needs an album name";
    return std::nullopt;
  }
  return album;
}

}  // namespace kv::tool
