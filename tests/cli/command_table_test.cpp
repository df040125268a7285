// The command table is the one source of the tool's options and help: every
// option has its row, every help text fits a terminal and names each option
// the command takes, and the parser holds each value to its kind.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/command_table.h"

namespace corv {
namespace {

std::vector<OptionId> optionsOf(const CommandInfo& c) {
    std::vector<OptionId> ids = c.options;
    if (c.settingOptions) ids.insert(ids.end(), settingOptionIds().begin(), settingOptionIds().end());
    return ids;
}

TEST(CommandTable, EveryOptionHasItsRowAndEveryCommandItsOwnNames) {
    for (int i = 0; i < int(OptionId::count); ++i) {
        const OptionInfo& o = optionInfo(OptionId(i));
        EXPECT_EQ(int(o.id), i) << "no row for option " << i;
        EXPECT_EQ(std::string(o.name).rfind("--", 0), 0u) << o.name;
        if (o.kind == ValueKind::choice) {
            EXPECT_GE(optionChoices(o).size(), 2u) << o.name;
        }
    }
    for (const CommandInfo& c : commandTable()) {
        std::set<std::string> names;
        for (OptionId id : optionsOf(c)) EXPECT_TRUE(names.insert(optionInfo(id).name).second) << c.name << " " << optionInfo(id).name;
    }
}

TEST(CommandTable, HelpFitsEightyColumnsAndNamesEveryOption) {
    for (const CommandInfo& c : commandTable()) {
        const std::string help = commandHelp(c);
        EXPECT_EQ(help.rfind(std::string("usage: corvantine ") + c.name, 0), 0u) << help;
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << c.name << ": " << line;
        for (OptionId id : optionsOf(c)) {
            if (!builtHere(id)) continue;
            EXPECT_NE(help.find(std::string("  ") + optionInfo(id).name), std::string::npos)
                << c.name << " --help leaves out " << optionInfo(id).name;
        }
    }
    std::istringstream lines(toolHelp());
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

struct ParseCase {
    const char* command;
    std::vector<std::string> words;
    int exit;  // 0: parsed
};

const ParseCase kCases[] = {
    {"render", {"a.wav", "b.wav", "--encoder", "simple", "--network=wideband", "--limit", "40"}, 0},
    {"render", {"a.wav", "b.wav", "--encoder", "middle"}, kExitUsage},
    {"render", {"a.wav", "b.wav", "--levels", "0,0,0"}, kExitUsage},
    {"render", {"a.wav", "b.wav", "--levels", "inf,0,0,0,0,0"}, kExitUsage},
    {"render", {"a.wav", "b.wav", "--limit", "101"}, kExitUsage},
    {"render", {"a.wav", "b.wav", "--buffer-bytes"}, kExitUsage},
    {"render", {"a.wav", "--", "--json"}, 0},
    {"show", {"a.blk", "--buffer-bytes", "4"}, kExitUsage},
    {"fold", {"a.wav", "b.wav", "--layout", "5.1", "--trim", "-3", "--levels", "0,0,0,-3,0,0"}, 0},
    {"fold", {"a.wav", "b.wav", "--layout", "9.1"}, kExitUsage},
    {"fold", {"a.wav", "b.wav", "--trim", "5"}, kExitUsage},
    {"fold", {"a.wav", "b.wav", "--trim", "nan"}, kExitUsage},
};

// A shell's words of an example line: spaces part them, single quotes hold them together.
std::vector<std::string> shellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '\'') quoted = !quoted, any = true;
        else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear(), any = false;
        } else word += c, any = true;
    }
    if (any) words.push_back(word);
    return words;
}

// Every command has examples, each of its own command, taking only options it
// takes with values of their kinds; each fits --help's 80 columns.
TEST(CommandTable, EveryExampleParses) {
    for (const CommandInfo& c : commandTable()) {
        ASSERT_FALSE(commandExamples(c.name).empty()) << c.name << " has no example";
        for (const CommandExample& e : commandExamples(c.name)) {
            std::vector<std::string> words = shellWords(e.line);
            ASSERT_EQ(words.front(), c.name) << e.line;
            words.erase(words.begin());
            Args args(words);
            EXPECT_NO_THROW(parseCommandLine(c, args)) << e.line;
            EXPECT_LE(std::string("  corvantine ").size() + std::strlen(e.line), 80u) << e.line;
        }
    }
}

// Every warning code a JSON summary can carry is named in the notes of the
// commands that write one (and so in their manual pages), each once.
TEST(CommandTable, EveryWarningCodeIsDocumented) {
    for (const char* name : {"render", "fold", "decode"}) {
        const std::string notes = commandNamed(name)->notes;
        std::set<std::string> codes;
        for (int w = 0; w < int(Warning::count); ++w) {
            const std::string code = warningCode(Warning(w));
            EXPECT_TRUE(codes.insert(code).second) << "two warnings share the code " << code;
            const bool listed = notes.find(" " + code + ",") != std::string::npos ||
                                notes.find(" " + code + ".") != std::string::npos;
            EXPECT_TRUE(listed) << name << " does not name " << code;
        }
    }
}

TEST(CommandLine, ValuesAreHeldToTheirKinds) {
    for (const ParseCase& t : kCases) {
        Args args(t.words);
        int exit = 0;
        CommandLine line;
        try {
            line = parseCommandLine(*commandNamed(t.command), args);
        } catch (const Failure& f) {
            exit = f.code;
        }
        EXPECT_EQ(exit, t.exit) << t.command << " " << ::testing::PrintToString(t.words);
    }
    Args args({"a.wav", "b.wav", "--trim", "-3", "--levels", "1,2,3,4,5,-6", "--network=wideband", "--", "--x"});
    const CommandLine line = parseCommandLine(*commandNamed("fold"), args);
    EXPECT_EQ(line.number(OptionId::trim, 0), -3);
    EXPECT_EQ(line.last(OptionId::levels)->levelsDb[5], -6);
    EXPECT_EQ(line.text(OptionId::network), "wideband");
    EXPECT_EQ(line.positional, (std::vector<std::string>{"a.wav", "b.wav", "--x"}));
}

}  // namespace
}  // namespace corv
