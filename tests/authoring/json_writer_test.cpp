// The reports' JSON stays JSON: a number that is not finite is null, strings
// are escaped, and the layout is the one the reports print.
#include "authoring/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corv {
namespace {

TEST(JsonWriter, NumbersThatAreNotFiniteAreNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    JsonWriter json;
    json.beginArray(true).value(nan, 4).value(inf, -1).value(-inf, 1).value(0.25, 4).value(float(0.1), -1);
    json.endArray();
    EXPECT_EQ(json.text(), "[null, null, null, 0.2500, 0.100000001]\n");
}

TEST(JsonWriter, InlineContainersKeepOneLineAndOthersOneMemberALine) {
    JsonWriter json;
    json.beginObject().key("name").value(std::string("a \"quoted\" \\ name\n\x01"));
    json.key("pair").beginArray(true).value(1).value(2).endArray();
    json.key("rows").beginArray();
    json.beginObject(true).key("x").value(3).key("y").beginArray().value(4).endArray().endObject();
    json.endArray().key("none").beginArray().endArray().endObject();
    EXPECT_EQ(json.text(),
              "{\n"
              "  \"name\": \"a \\\"quoted\\\" \\\\ name\\n\\u0001\",\n"
              "  \"pair\": [1, 2],\n"
              "  \"rows\": [\n"
              "    {\"x\": 3, \"y\": [4]}\n"
              "  ],\n"
              "  \"none\": []\n"
              "}\n");
}

}  // namespace
}  // namespace corv
