// Person names as the DICOM standard gives them for each character set, raw bytes beside the
// UTF-8 they must decode to. Shared by the decoder's table and the end-to-end receive test.
#pragma once

#include <string>

namespace testsupport {

// One value in two encodings: decoding raw under charset must give utf8 byte for byte. The strings
// are built from literals, so a zero byte in one would cut it short.
struct CharsetExample {
    const char* name;
    // May hold several values separated by a backslash, written "\\" in the literals. An empty
    // first value, as in "\\ISO 2022 IR 87", means that the text starts in the default character
    // set.
    std::string charset;  // Specific Character Set, raw
    std::string raw;      // the value's bytes
    std::string utf8;     // what it reads as
};

// Some literals are split, as in "\xFC" "diger", because a hex escape takes in every hex digit
// that follows and would swallow the d. The Japanese rows switch back with an escape sequence
// before ^ and =, while the Korean and first Chinese rows repeat theirs after a delimiter where
// more such text follows. The Chinese rows end in an empty third group, so a decoder must keep the
// final "=". The GBK and GB18030 rows share their bytes and their result.
inline const CharsetExample kCharsetExamples[] = {
    {"latin1_german", "ISO_IR 100", "\xC4neas^R\xFC" "diger", "\xC3\x84neas^R\xC3\xBC" "diger"},  // Äneas^Rüdiger
    {"latin1_french", "ISO_IR 100", "Buc^J\xE9r\xF4me", "Buc^J\xC3\xA9r\xC3\xB4me"},            // Buc^Jérôme
    {"greek", "ISO_IR 126", "\xC4\xE9\xEF\xED\xF5\xF3\xE9\xEF\xF2",                                // Διονυσιος
     "\xCE\x94\xCE\xB9\xCE\xBF\xCE\xBD\xCF\x85\xCF\x83\xCE\xB9\xCE\xBF\xCF\x82"},
    {"cyrillic", "ISO_IR 144", "\xBB\xEE\xDA" "ce\xDC\xD1" "yp\xD3",                                // Люкceмбypг
     "\xD0\x9B\xD1\x8E\xD0\xBA" "ce\xD0\xBC\xD0\xB1" "yp\xD0\xB3"},
    {"arabic", "ISO_IR 127", "\xE2\xC8\xC7\xE6\xEA^\xE4\xE6\xD2\xC7\xD1",                          // قباني^لنزار
     "\xD9\x82\xD8\xA8\xD8\xA7\xD9\x86\xD9\x8A^\xD9\x84\xD9\x86\xD8\xB2\xD8\xA7\xD8\xB1"},
    {"hebrew", "ISO_IR 138", "\xF9\xF8\xE5\xEF^\xE3\xE1\xE5\xF8\xE4",                              // שרון^דבורה
     "\xD7\xA9\xD7\xA8\xD7\x95\xD7\x9F^\xD7\x93\xD7\x91\xD7\x95\xD7\xA8\xD7\x94"},
    {"japanese_ir87", "\\ISO 2022 IR 87",  // Yamada^Tarou=山田^太郎=やまだ^たろう
     "Yamada^Tarou=\x1B$B;3ED\x1B(B^\x1B$BB@O:\x1B(B=\x1B$B$d$^$@\x1B(B^\x1B$B$?$m$&\x1B(B",
     "Yamada^Tarou=\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E="
     "\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0^\xE3\x81\x9F\xE3\x82\x8D\xE3\x81\x86"},
    {"japanese_ir13_ir87", "ISO 2022 IR 13\\ISO 2022 IR 87",  // ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう
     "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3=\x1B$B;3ED\x1B(J^\x1B$BB@O:\x1B(J=\x1B$B$d$^$@\x1B(J^\x1B$B$?$m$&\x1B(J",
     "\xEF\xBE\x94\xEF\xBE\x8F\xEF\xBE\x80\xEF\xBE\x9E^\xEF\xBE\x80\xEF\xBE\x9B\xEF\xBD\xB3="
     "\xE5\xB1\xB1\xE7\x94\xB0^\xE5\xA4\xAA\xE9\x83\x8E="
     "\xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0^\xE3\x81\x9F\xE3\x82\x8D\xE3\x81\x86"},
    {"korean_ir149", "\\ISO 2022 IR 149",  // Hong^Gildong=洪^吉洞=홍^길동
     "Hong^Gildong=\x1B$)C\xFB\xF3^\x1B$)C\xD1\xCE\xD4\xD7=\x1B$)C\xC8\xAB^\x1B$)C\xB1\xE6\xB5\xBF",
     "Hong^Gildong=\xE6\xB4\xAA^\xE5\x90\x89\xE6\xB4\x9E=\xED\x99\x8D^\xEA\xB8\xB8\xEB\x8F\x99"},
    {"chinese_ir58", "\\ISO 2022 IR 58",  // Zhang^XiaoDong=张^小东=
     "Zhang^XiaoDong=\x1B$)A\xD5\xC5^\x1B$)A\xD0\xA1\xB6\xAB=",
     "Zhang^XiaoDong=\xE5\xBC\xA0^\xE5\xB0\x8F\xE4\xB8\x9C="},
    {"chinese_gb18030", "GB18030", "Wang^XiaoDong=\xCD\xF5^\xD0\xA1\xB6\xAB=",  // Wang^XiaoDong=王^小东=
     "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE4\xB8\x9C="},
    {"chinese_gbk", "GBK", "Wang^XiaoDong=\xCD\xF5^\xD0\xA1\xB6\xAB=",
     "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE4\xB8\x9C="},
    {"chinese_utf8", "ISO_IR 192", "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1=",  // Wang^XiaoDong=王^小東=
     "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1="},
};

}  // namespace testsupport
