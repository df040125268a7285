// Writes the manual pages and the shell completion from the tool's command
// table, at build time, so that they say what `--help` says:
//   make_help_pages VERSION DIR
//     DIR/man1/corvantine.1, DIR/man1/corvantine-COMMAND.1 for each command,
//     DIR/corvantine.bash (bash) and DIR/_corvantine (zsh).
// The pages follow --help's order (synopsis, description, options, setting
// options, notes), so every word of a command's --help is in its page, in the
// same order; a test holds them to that.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_table.h"

namespace {

using namespace corv;

// Text as roff: a backslash, a hyphen and the quotes escaped (so a page shows
// the ASCII the tool takes), and no line starting a request.
std::string roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else if (c == '\'') out += "\\(aq";
        else if (c == '`') out += "\\(ga";
        else out += c;
    }
    // \& prints nothing but takes the first place on the line, so ".wav" is set as text. A leading
    // apostrophe, roff's other request mark, has already become \(aq.
    if (!out.empty() && out[0] == '.') out = "\\&" + out;
    return out;
}

// One paragraph a line, each '\n'-ended in the table. An indented paragraph
// is set off; indented lines that run on with a backslash (a shell line) are
// kept as they are.
void paragraphs(std::string& page, const std::string& text) {
    std::vector<std::string> lines;
    // A final newline adds no empty line: "a\nb\n" gives "a" and "b", and so does "a\nb".
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Besides dropping blank lines, this makes line[0] and line.back() below valid.
        if (line.empty()) continue;
        const bool indented = line[0] == ' ';
        if (indented && line.back() == '\\') {
            page += ".PP\n.RS 4\n.nf\n";
            // The run ends with the first line that has no closing backslash; i is left on that
            // line and the outer loop steps past it. Two characters of indent are cut and deeper
            // indent stays. roff() turns the closing backslash into \e, so it is printed rather
            // than joining the lines.
            for (; i < lines.size() && !lines[i].empty() && lines[i][0] == ' '; ++i) {
                page += roff(lines[i].substr(2)) + "\n";
                if (lines[i].back() != '\\') break;
            }
            page += ".fi\n.RE\n";
            continue;
        }
        const size_t start = line.find_first_not_of(' ');
        page += indented ? ".RS 4\n.PP\n" + roff(line.substr(start)) + "\n.RE\n" : ".PP\n" + roff(line) + "\n";
    }
}

// Appends one .TP entry: the tag line holds the name in bold and, unless the option is a flag, its
// value in italics; the help follows as the body.
void option(std::string& page, const OptionInfo& o) {
    // Appended piece by piece: GCC 12 warns of a false overlap on "literal" + temporary.
    page += ".TP\n\\fB";
    page += roff(o.name);
    page += "\\fR";
    if (o.kind != ValueKind::flag) page += " \\fI" + roff(o.value) + "\\fR";
    page += '\n';
    page += roff(o.help);
    page += '\n';
    // .RS keeps the list of words under the entry's own indent instead of starting back at the
    // margin.
    if (o.kind == ValueKind::choice && o.names) {
        std::string words;
        for (const std::string& w : optionChoices(o)) words += (words.empty() ? "" : ", ") + w;
        page += ".RS\n.PP\n" + roff(o.name) + " takes " + roff(words) + ".\n.RE\n";
    }
}

// Starts a page with its title line and NAME section. The date field is empty, so the text depends
// only on the arguments. .nh and .ad l turn off hyphenation and justification, which could
// otherwise break or stretch option names. The "name \- summary" form is what whatis and apropos
// index.
std::string header(const std::string& name, const std::string& summary, const std::string& version) {
    std::string upper;
    for (char c : name) upper += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return ".TH " + roff(upper) + " 1 \"\" \"corvantine " + version + "\" \"User Commands\"\n.nh\n.ad l\n" +
           ".SH NAME\n" + roff(name) + " \\- " + roff(summary) + "\n";
}

std::string exitStatus() { return std::string(".SH EXIT STATUS\n") + roff(exitStatusText()) + "\n"; }

std::string commandPage(const CommandInfo& c, const std::string& version) {
    std::string page = header(std::string("corvantine-") + c.name, c.summary, version);
    const std::string synopsis = c.synopsis;
    // The first word of the synopsis is set in bold after the tool's name and the rest goes on a
    // line of its own; with no space, substr() takes the whole synopsis and no second line is
    // written.
    const size_t space = synopsis.find(' ');
    page += ".SH SYNOPSIS\n.B corvantine " + roff(synopsis.substr(0, space)) + "\n";
    if (space != std::string::npos) page += roff(synopsis.substr(space + 1)) + "\n";
    page += ".SH DESCRIPTION\n";
    paragraphs(page, c.description);
    bool any = false;
    for (OptionId id : c.options) {
        if (!builtHere(id)) continue;
        // The heading waits for the first option that is built here, so a command with none gets
        // no empty section.
        if (!any) page += ".SH OPTIONS\n";
        any = true;
        option(page, optionInfo(id));
    }
    if (c.settingOptions) {
        page += ".SH SETTING OPTIONS\nAs the editor would set them before OK:\n";
        // These are not put through builtHere(), and optionsOf() treats them the same way, so the
        // page and the completions list the same options.
        for (OptionId id : settingOptionIds()) option(page, optionInfo(id));
    }
    // This reads the first character, so notes must be an empty string when there are none, not
    // null. Empty notes add no paragraph, and the shared notes can still follow under the heading.
    if (*c.notes || c.settingOptions) {
        page += ".SH NOTES\n";
        paragraphs(page, c.notes);
        if (c.settingOptions) paragraphs(page, settingOptionsNotes());
    }
    const std::vector<CommandExample>& examples = commandExamples(c.name);
    if (!examples.empty()) page += ".SH EXAMPLES\n";
    for (const CommandExample& e : examples)
        page += ".TP\n.B corvantine " + roff(e.line) + "\n" + roff(e.what) + "\n";
    page += exitStatus() + ".SH SEE ALSO\n\\fBcorvantine\\fR(1)\n";
    return page;
}

// Takes the list main() has already filtered, so COMMANDS and SEE ALSO name only commands whose
// pages are written in the same run.
std::string toolPage(const std::vector<const CommandInfo*>& commands, const std::string& version) {
    std::string page = header("corvantine", "surround panner and matrix encoder", version);
    page += ".SH SYNOPSIS\n.B corvantine\n\\fICOMMAND\\fR [\\fIarguments\\fR]\n.br\n"
            ".B corvantine\n\\fICOMMAND\\fR \\fB\\-\\-help\\fR\n.br\n.B corvantine \\-\\-version\n";
    page += ".SH DESCRIPTION\n" + roff(toolDescription()) + "\nEach command has its page, named below.\n";
    page += ".SH COMMANDS\n";
    for (const CommandInfo* c : commands)
        page += ".TP\n\\fB" + roff(c->name) + "\\fR\n" + roff(c->summary) + "\n.br\nsee \\fBcorvantine\\-" +
                roff(c->name) + "\\fR(1)\n";
    page += ".SH OPTIONS\n.TP\n\\fB\\-\\-help\\fR\nthis text; after a command, that command's options\n"
            ".TP\n\\fB\\-\\-version\\fR\nthe tool's version\n";
    page += exitStatus() + ".SH SEE ALSO\n";
    std::string see;
    // The separator goes before every name but the first, so no comma trails.
    for (const CommandInfo* c : commands) see += (see.empty() ? "" : ",\n") + std::string("\\fBcorvantine\\-") +
                                                 roff(c->name) + "\\fR(1)";
    return page + see + "\n";
}

// The options a command takes, in --help's order, and the words of every value.
std::vector<const OptionInfo*> optionsOf(const CommandInfo& c) {
    // Both completion scripts draw on this list. It keeps addresses, so optionInfo() must return a
    // reference to an object that lasts, not to one it reuses for the next id.
    std::vector<const OptionInfo*> out;
    for (OptionId id : c.options)
        if (builtHere(id)) out.push_back(&optionInfo(id));
    if (c.settingOptions)
        for (OptionId id : settingOptionIds()) out.push_back(&optionInfo(id));
    return out;
}

// The result lands inside single quotes or a zsh (...) list and is split at spaces there, so a
// word must contain neither a space nor a quote.
std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

// Emits a function that works in stages: the first word completes to a command; a case on the
// command fills $options; a case on command and previous word completes that option's value and
// returns; whatever is left completes to options after a dash, or else to file names.
std::string bashCompletion(const std::vector<const CommandInfo*>& commands) {
    std::vector<std::string> names;
    for (const CommandInfo* c : commands) names.push_back(c->name);
    // For --name=va bash sees --name, = and va, so prev is the = and the option sits two words
    // back. Right after the =, the current word is the = itself and is emptied so that all values
    // match.
    std::string s =
        "# bash completion for corvantine, written from the tool's command table at build time\n"
        "_corvantine() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    # --name=value: bash splits it at the '='.\n"
        "    if [[ $cur == = ]]; then cur=; elif [[ $prev == = ]]; then prev=${COMP_WORDS[COMP_CWORD-2]}; fi\n"
        "    if (( COMP_CWORD == 1 )); then\n"
        "        COMPREPLY=($(compgen -W '" + joined(names) + " help --help --version' -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    local options\n"
        "    case ${COMP_WORDS[1]} in\n"
        "        help) ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W '" + joined(names) + "' -- \"$cur\")); return ;;\n";
    // A value is completed by the command and its option: two commands may
    // give one option name different values (render's --layout and fold's).
    std::string values;
    // One pass feeds both case blocks: words becomes the command's branch in s at once, while
    // values collects branches that are pasted in after the first block is closed.
    for (const CommandInfo* c : commands) {
        std::vector<std::string> words;
        for (const OptionInfo* o : optionsOf(*c)) {
            words.push_back(o->name);
            const std::string key = std::string("        \"") + c->name + " " + o->name + "\") ";
            // A flag gets no branch, so the word after it completes as an option or a file. Any
            // other free value gets a bare return, which offers nothing rather than misleading
            // file names.
            if (o->kind == ValueKind::choice)
                values += key + "COMPREPLY=($(compgen -W '" + joined(optionChoices(*o)) + "' -- \"$cur\")); return ;;\n";
            else if (o->kind == ValueKind::file)
                values += key + "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
            else if (o->kind != ValueKind::flag)
                values += key + "return ;;\n";
        }
        words.push_back("--help");
        s += std::string("        ") + c->name + ") options='" + joined(words) + "' ;;\n";
    }
    s += "        *) return ;;\n"
         "    esac\n"
         "    case \"${COMP_WORDS[1]} $prev\" in\n" + values +
         "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "    else\n"
         "        compopt -o filenames 2>/dev/null\n"
         "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "    fi\n"
         "} &&\n"
         "    complete -F _corvantine corvantine\n";
    return s;
}

// A zsh description: brackets and colons would end the field, quotes the word.
std::string zshText(const std::string& text) {
    // An apostrophe closes the quoted word, adds an escaped quote and opens it again: tool's
    // becomes tool'\''s. The other marks are swapped for look-alikes, so [a:b] reads (a,b).
    std::string out;
    for (char c : text) {
        if (c == '[') out += '(';
        else if (c == ']') out += ')';
        else if (c == ':') out += ',';
        else if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out;
}

std::string zshCompletion(const std::vector<const CommandInfo*>& commands) {
    std::string s = "#compdef corvantine\n# zsh completion for corvantine, written from the tool's command table at "
                    "build time\n\n_corvantine() {\n  local -a commands\n  commands=(\n";
    // _describe splits an entry at its colon into name and description, which is why zshText()
    // leaves none in the summary.
    for (const CommandInfo* c : commands) s += std::string("    '") + c->name + ":" + zshText(c->summary) + "'\n";
    s += "  )\n  if (( CURRENT == 2 )); then\n    _describe command commands\n    return\n  fi\n"
         "  case $words[2] in\n";
    for (const CommandInfo* c : commands) {
        s += std::string("    ") + c->name + ")\n      _arguments \\\n";
        for (const OptionInfo* o : optionsOf(*c)) {
            std::string argument = "'";
            argument += o->name;
            // "=[" lets the value follow an equals sign or come as the next word; a flag takes no
            // value, so its description starts directly.
            argument += o->kind == ValueKind::flag ? "[" : "=[";
            argument += zshText(o->help);
            argument += "]";
            // After the description come a message and an action: a word list, _files, or a single
            // space, which shows the message but offers no matches.
            if (o->kind == ValueKind::choice) argument += ":value:(" + joined(optionChoices(*o)) + ")";
            else if (o->kind == ValueKind::file) argument += ":file:_files";
            else if (o->kind != ValueKind::flag) argument += ':' + zshText(o->value) + ": ";
            s += "        " + argument + "' \\\n";
        }
        // These two lines end the _arguments call that the backslashes above keep open, and ;;
        // closes the command's branch.
        s += "        '--help[the command'\\''s options]' \\\n        '*:file:_files' ;;\n";
    }
    s += "  esac\n}\n\n_corvantine \"$@\"\n";
    return s;
}

// Replaces what the file held. fopen() makes no directories, so DIR and DIR/man1 must exist
// beforehand; if it fails, perror() prints the path and the reason.
bool write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    std::fputs(text.c_str(), f);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_help_pages VERSION DIR\n");
        return 2;
    }
    const std::string version = argv[1], dir = argv[2];
    // The list holds addresses of table entries, so commandTable() must return a table that
    // outlives the loop.
    std::vector<const CommandInfo*> commands;
    for (const CommandInfo& c : commandTable())
        if (builtHere(c)) commands.push_back(&c);
    bool ok = write(dir + "/man1/corvantine.1", toolPage(commands, version));
    // ok comes first in each test, so after one failure no further page is built or written; files
    // already written stay, and the exit status is 1.
    for (const CommandInfo* c : commands)
        ok = ok && write(dir + "/man1/corvantine-" + c->name + ".1", commandPage(*c, version));
    ok = ok && write(dir + "/corvantine.bash", bashCompletion(commands));
    ok = ok && write(dir + "/_corvantine", zshCompletion(commands));
    return ok ? 0 : 1;
}
