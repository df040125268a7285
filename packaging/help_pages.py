#!/usr/bin/env python3
"""Writes the manual pages and the shell completion from the tool's own help.

Usage: help_pages.py TOOL OUTDIR

The tool's --help texts are the one source: corvantine(1) from `TOOL --help`,
corvantine-CMD(1) from `TOOL CMD --help` for every command it lists, and the
bash and zsh completion from the options those texts name. Run at build time,
so the pages and the completion cannot drift from the tool they ship with.
"""
import os
import re
import subprocess
import sys

OPTION_LINE = re.compile(r"^  (-\S.*)$")
# An option and its value word, e.g. "--encoder full|simple" or "--clip IN.wav".
OPTION_TERM = re.compile(r"(--?[a-z][a-z0-9-]*)(?:[ =]((?!--)\S+))?")
COMMAND_LINE = re.compile(r"^  ([a-z]+) +(\S.*)$")


def run_help(tool, *words):
    return subprocess.run([tool, *words], check=True, capture_output=True, text=True).stdout


def parse_tool(text):
    """The top-level help: its lines, the commands with their summaries, the version options."""
    commands = []
    for line in text.splitlines():
        m = COMMAND_LINE.match(line)
        if m:
            commands.append((m.group(1), m.group(2)))
    return commands


def split_term(line):
    """'--buffer-bytes N      host buffer size' -> ('--buffer-bytes N', 'host buffer size')."""
    m = re.match(r"^(\S+(?: \S+)*?)(?: {2,}(.*))?$", line)
    return m.group(1), (m.group(2) or "")


def parse_command(text):
    """A command's help as (usage, blocks): a block is ('text', [lines]), ('section', title)
    or ('option', term, [lines])."""
    lines = text.rstrip("\n").splitlines()
    usage = lines[0].removeprefix("usage: ")
    blocks = []
    for line in lines[1:]:
        m = OPTION_LINE.match(line)
        if m:
            term, rest = split_term(m.group(1))
            blocks.append(["option", term, [rest] if rest else []])
        elif line.startswith("    ") and blocks and blocks[-1][0] == "option":
            blocks[-1][2].append(line.strip())
        elif re.match(r"^[a-z][^.]*:$", line) or re.match(r"^[a-z][a-z ]*\(.*\):$", line):
            blocks.append(["section", line[:-1]])
        elif blocks and blocks[-1][0] == "text" and not line.startswith("  "):
            blocks[-1][1].append(line)
        else:
            blocks.append(["text", [line]])
    return usage, blocks


def options_of(blocks):
    """Every option a command's help names, with the value word that follows it."""
    found = {}
    for b in blocks:
        if b[0] != "option":
            continue
        for m in OPTION_TERM.finditer(b[1]):
            found.setdefault(m.group(1), m.group(2))
    return found


def roff(text):
    """Plain text as roff: backslashes and hyphens escaped, no line starting a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def bold_term(term):
    parts = term.split(" ", 1)
    out = "\\fB" + roff(parts[0]) + "\\fR"
    if len(parts) > 1:
        out += " " + roff(parts[1])
    return out


def man_page(name, section_title, summary, version, usage, blocks, see_also):
    title = name.upper()
    out = [f'.TH {title} 1 "" "corvantine {version}" "User Commands"', ".SH NAME",
           f"{roff(name)} \\- {roff(summary)}", ".SH SYNOPSIS", ".nf", roff(usage), ".fi", ".SH DESCRIPTION"]
    for b in blocks:
        if b[0] == "text":
            out.append(".PP")
            out.extend(roff(l.strip()) for l in b[1])
        elif b[0] == "section":
            out.append(".SS " + roff(b[1][0].upper() + b[1][1:]))
        else:
            out.append(".TP")
            out.append(bold_term(b[1]))
            out.extend(roff(l) for l in b[2])
    out.append(".SH EXIT STATUS")
    out.append("0 done, 1 a file or its content was refused, 2 a wrong command line.")
    if see_also:
        out.append(".SH SEE ALSO")
        out.append(",\n".join(f"\\fB{roff(p)}\\fR(1)" for p in see_also))
    return "\n".join(out) + "\n"


def bash_completion(commands, options):
    """A completion function: commands first, then each command's options and their values."""
    cases = []
    for cmd, opts in options.items():
        words = " ".join(sorted(opts) + ["--help"])
        value_cases = []
        for opt, value in sorted(opts.items()):
            if not value:
                continue
            if "|" in value:
                value_cases.append(f"            {opt}) COMPREPLY=($(compgen -W '{value.replace('|', ' ')}' -- \"$cur\")); return ;;")
            elif re.search(r"(FILE|BLOCK|\.wav|DLL|LTRT)", value):
                value_cases.append(f"            {opt}) _filedir; return ;;")
            else:
                value_cases.append(f"            {opt}) return ;;")
        cases.append(f"        {cmd})\n          case $prev in\n" + "\n".join(value_cases) +
                     f"\n          esac\n          opts='{words}' ;;")
    return f"""# bash completion for corvantine, written from the tool's help at build time
_corvantine() {{
    local cur prev words cword
    _init_completion -n = || return
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W '{' '.join(commands)} help --help --version' -- "$cur"))
        return
    fi
    local opts
    case ${{words[1]}} in
{chr(10).join(cases)}
        help) COMPREPLY=($(compgen -W '{' '.join(commands)}' -- "$cur")); return ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    else
        _filedir
    fi
}} &&
    complete -F _corvantine corvantine
"""


def zsh_completion(commands, summaries, options):
    lines = ["#compdef corvantine", "# zsh completion for corvantine, written from the tool's help at build time", "",
             "_corvantine() {", "  local -a commands", "  commands=("]
    for cmd in commands:
        lines.append(f"    '{cmd}:{summaries[cmd].replace(chr(39), '')}'")
    lines += ["  )", "  if (( CURRENT == 2 )); then", "    _describe command commands", "    return", "  fi",
              "  case $words[2] in"]
    for cmd, opts in options.items():
        specs = []
        for opt, value in sorted(opts.items()):
            if not value:
                specs.append(f"'{opt}[]'")
            elif "|" in value:
                specs.append(f"'{opt}[]:value:({value.replace('|', ' ')})'")
            elif re.search(r"(FILE|BLOCK|\.wav|DLL|LTRT)", value):
                specs.append(f"'{opt}[]:file:_files'")
            else:
                specs.append(f"'{opt}[]:value:'")
        lines.append(f"    {cmd}) _arguments {' '.join(specs)} '*:file:_files' ;;")
    lines += ["  esac", "}", "", '_corvantine "$@"', ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    tool, outdir = sys.argv[1:]
    version = run_help(tool, "--version").split()[1]
    top = run_help(tool, "--help")
    commands = parse_tool(top)
    summaries = dict(commands)
    names = [c for c, _ in commands]
    os.makedirs(os.path.join(outdir, "man1"), exist_ok=True)
    options = {}
    for cmd in names:
        usage, blocks = parse_command(run_help(tool, cmd, "--help"))
        options[cmd] = options_of(blocks)
        page = man_page(f"corvantine-{cmd}", cmd, summaries[cmd], version, usage, blocks, ["corvantine"])
        with open(os.path.join(outdir, "man1", f"corvantine-{cmd}.1"), "w") as f:
            f.write(page)
    # corvantine(1): the tool's help, with the commands as a list pointing at their pages.
    lines = top.rstrip("\n").splitlines()
    usage = lines[0].removeprefix("usage: ")
    blocks = [["text", [lines[1]]], ["section", "commands"]]
    blocks += [["option", c, [summaries[c] + f" (see corvantine\u2011{c}(1))".replace("\u2011", "-")]] for c in names]
    blocks += [["section", "options"], ["option", "--help", ["this text; corvantine COMMAND --help for a command's options"]],
               ["option", "--version", ["the tool's version"]]]
    page = man_page("corvantine", "", "surround panner and matrix encoder", version, usage, blocks,
                    [f"corvantine-{c}" for c in names])
    with open(os.path.join(outdir, "man1", "corvantine.1"), "w") as f:
        f.write(page)
    with open(os.path.join(outdir, "corvantine.bash"), "w") as f:
        f.write(bash_completion(names, options))
    with open(os.path.join(outdir, "_corvantine"), "w") as f:
        f.write(zsh_completion(names, summaries, options))
    return 0


if __name__ == "__main__":
    sys.exit(main())
