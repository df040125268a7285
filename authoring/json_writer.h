#pragma once
// The one JSON writer of the tool's reports (show --json, analyze --json):
// values written as they come, always JSON. A number that is not finite (NaN,
// an infinity) is written null, since JSON has no word for it.
//
// A container opened inline keeps its members on one line ({"x": 1, "y": 2});
// any other puts each member on a line of its own, two spaces deeper than the
// container.
#include <cstdint>
#include <string>
#include <vector>

namespace corv {

class JsonWriter {
public:
    JsonWriter& beginObject(bool inlined = false) { return open('{', inlined); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray(bool inlined = false) { return open('[', inlined); }
    JsonWriter& endArray() { return close(']'); }
    // The name of the next member of an object.
    JsonWriter& key(const std::string& name);

    JsonWriter& value(long long v);
    JsonWriter& value(int v) { return value((long long)v); }
    // `digits` after the point ("%.4f"); the shortest form that reads back the
    // same float with digits < 0 ("%.9g").
    JsonWriter& value(double v, int digits);
    JsonWriter& value(const std::string& text);
    JsonWriter& null();
    JsonWriter& boolean(bool v);

    // The text, ending in a new line, once every container is closed.
    std::string text() const { return text_ + "\n"; }

private:
    struct Level {
        bool inlined;
        bool empty = true;
    };
    JsonWriter& open(char bracket, bool inlined);
    JsonWriter& close(char bracket);
    void beforeValue();
    void newLine(size_t depth);

    std::string text_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

// `text` as a JSON string, quotes included.
std::string jsonString(const std::string& text);

}  // namespace corv
