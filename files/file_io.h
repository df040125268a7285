#pragma once
// Files for every program that reads or writes the disk (the tool, the host
// program, the tests). Outputs go through files/output_file.h: written to a
// temporary name beside the target and renamed over it only once everything is
// ready, so an error never leaves half a file or clobbers an old one.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace corv {

// Reads the whole file; on failure returns false and the reason ("No such file or directory").
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// True when both paths name one existing file (also through links or another spelling).
bool sameFile(const std::string& a, const std::string& b);

// One output written whole through an OutputFile (files/output_file.h): the
// target holds all of `bytes` or is left as it was.
bool writeWholeFile(const std::string& target, const std::vector<uint8_t>& bytes, std::string& error);

bool isTerminal(std::FILE* stream);

// The system calls under the outputs, the same on Windows and POSIX, for the
// tool's streamed output file (files/output_file.h) as for the whole files here.
int openExclusive(const std::string& path);  // a new file, write-only; -1 if it exists
int writeSome(int fd, const uint8_t* p, size_t n);  // at most 1 GiB per call
int closeFile(int fd);
int processId();
std::string folderOf(const std::string& path);  // with its trailing separator; "" for a bare name
std::string leafOf(const std::string& path);

}  // namespace corv
