// The examples of the input documentation, docs/input.md, read from the page
// itself so that the tests hold the engine to what the page prints.
//
// An example is a code block of the page (indented by four spaces, or fenced).
// One with a ****End line is a whole job.  Any other is a part of a job, which
// the page tells the reader to complete: lines before its first header belong to
// the block of its section (the innermost heading that names one block,
// `****Name`); an example without a ****Spin or ****Ion block gets one site with
// S = 1/2 before it; ****End goes after it.  An example the engine must refuse
// is marked by the line <!-- refused: "message" --> just above it, below the
// paragraph that quotes the message.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zan_test {

struct DocExample {
  int line = 0;                    // the page's line where the code block starts
  std::vector<std::string> lines;  // the example as printed, its indentation removed
  std::string block;               // the block its section documents, "" for none
  std::string refused;             // the message it is refused with, "" when accepted
  std::string problem;             // why the page's form cannot be read, "" when it can
  std::string job;                 // the input file it stands for
};

// A table of the page: its header cells and its rows of cells.
struct DocTable {
  int line = 0;  // the page's line of the header row
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

struct DocPage {
  std::vector<DocExample> examples;  // in page order
  std::vector<DocTable> tables;      // in page order
};

std::filesystem::path input_doc_path();
DocPage read_doc_page(const std::string& text);

// The page's worked rotation: the table | g | x | y | z | of the rotated g matrix
// and the example just above it (nullptr when the page has none).
struct WorkedRotation {
  const DocTable* table = nullptr;
  const DocExample* job = nullptr;
};
WorkedRotation worked_rotation(const DocPage& page);

}  // namespace zan_test
