#include "authoring/json_writer.h"

#include <cmath>

#include "authoring/text_format.h"

namespace corv {

void JsonWriter::newLine(size_t depth) {
    text_ += '\n';
    text_.append(2 * depth, ' ');
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) text_ += level.inlined ? ", " : ",";
    if (!level.inlined) newLine(levels_.size());
    level.empty = false;
}

JsonWriter& JsonWriter::open(char bracket, bool inlined) {
    beforeValue();
    text_ += bracket;
    levels_.push_back({inlined || (!levels_.empty() && levels_.back().inlined)});
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.inlined && !level.empty) newLine(levels_.size());
    text_ += bracket;
    return *this;
}

JsonWriter& JsonWriter::key(const std::string& name) {
    beforeValue();
    text_ += jsonString(name) + ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(long long v) {
    beforeValue();
    text_ += std::to_string(v);
    return *this;
}

JsonWriter& JsonWriter::value(double v, int digits) {
    if (!std::isfinite(v)) return null();
    beforeValue();
    text_ += digits < 0 ? format("%.9g", v) : format("%.*f", digits, v);
    return *this;
}

JsonWriter& JsonWriter::value(const std::string& text) {
    beforeValue();
    text_ += jsonString(text);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool v) {
    beforeValue();
    text_ += v ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    text_ += "null";
    return *this;
}

std::string jsonString(const std::string& text) {
    std::string s = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (c == '\n') s += "\\n";
        else if (c == '\t') s += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20) s += format("\\u%04x", unsigned(static_cast<unsigned char>(c)));
        else s += c;
    }
    return s + "\"";
}

}  // namespace corv
