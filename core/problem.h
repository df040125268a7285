#pragma once
// What a library refuses, as a value: the library says what is wrong, the
// caller decides what follows (the tool exits 2 for its command line, 1 for a
// file or its content). Libraries never print, exit or throw for these.
#include <string>
#include <utility>

namespace corv {

struct Problem {
    enum class Kind { none, input, usage };
    Kind kind = Kind::none;
    std::string message;  // one line, naming the file where there is one

    static Problem input(std::string message) { return {Kind::input, std::move(message)}; }
    static Problem usage(std::string message) { return {Kind::usage, std::move(message)}; }
    explicit operator bool() const { return kind != Kind::none; }
};

}  // namespace corv
