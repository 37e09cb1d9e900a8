/*
 * Turns the text of the input documentation page into its code-block examples and its pipe tables.
 * read_doc_page splits the text into lines and walks them once: fenced blocks and indented blocks
 * become DocExample entries, heading lines update a stack of open headings, and a row followed by
 * a "|-" row starts a DocTable. Each example loses its common indentation, takes the block named
 * by the innermost heading naming one, reads a marker on the nearest non-blank line above it, and
 * is completed into a whole job. worked_rotation then searches the finished page.
 */
#include "support/doc_examples.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>
#include <utility>

#include "support/test_util.h"

namespace zan_test {
namespace {

// Only spaces count as indentation, so a tab-indented line has indent 0; an all-space line reports
// its own length.
std::size_t indent_of(const std::string& s) {
  const std::size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? s.size() : i;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A line as the reader compares it: leading blanks gone, lower case (not
// data::lowercase, which does nothing once a job has set the abort flag).
std::string cleaned(const std::string& s) {
  std::string c = trimmed(s);
  for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return c;
}

// After trimming and lower-casing, an empty line or one starting with '!', '#' or '/' counts as a
// comment.
bool comment_or_blank(const std::string& s) {
  const std::string c = cleaned(s);
  return c.empty() || c[0] == '!' || c[0] == '#' || c[0] == '/';
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return of CRLF text so that prefix and trailing-bar checks see the same
    // line on every platform.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The cells of a table row "| a | b |".
std::vector<std::string> cells(const std::string& row) {
  // Example: "| a | b |" loses its outer bars to " a | b " and gives {"a", "b"}; a row "||" gives
  // one empty cell.
  std::vector<std::string> out;
  std::string t = trimmed(row);
  if (!t.empty() && t.front() == '|') t.erase(0, 1);
  if (!t.empty() && t.back() == '|') t.pop_back();
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = t.find('|', start);
    out.push_back(trimmed(t.substr(start, bar == std::string::npos ? bar : bar - start)));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

struct Heading {
  int level;
  std::string text;
};

// The block the innermost heading naming blocks documents; "" when that heading
// names several (or none does).
std::string section_block(const std::vector<Heading>& headings) {
  static const std::regex name("`\\*\\*\\*\\*([A-Za-z]+)`");
  // Walks from the innermost heading outwards; headings naming no block are passed over, while one
  // naming two or more ends the search with "".
  for (auto h = headings.rbegin(); h != headings.rend(); ++h) {
    std::vector<std::string> names;
    for (std::sregex_iterator m(h->text.begin(), h->text.end(), name), end; m != end; ++m)
      names.push_back((*m)[1]);
    if (names.size() == 1) return names[0];
    if (!names.empty()) return "";
  }
  return "";
}

// The marker line above an example, if any: sets refused or problem.
void read_marker(const std::string& line, DocExample& ex) {
  const std::string t = trimmed(line);
  // A line above the example that is not an HTML comment is ordinary text and sets nothing.
  if (!starts_with(t, "<!--")) return;
  static const std::regex refused("<!-- refused: \"(.+)\" -->");
  std::smatch m;
  if (std::regex_match(t, m, refused))
    ex.refused = m[1];
  else
    ex.problem = "a marker above the example that is not <!-- refused: \"message\" -->: " + t;
}

// Whether the paragraph above line `marker` quotes the message in double quotes.
bool quoted_above(const std::vector<std::string>& lines, std::size_t marker,
                  const std::string& message) {
  // Skips the blank lines just above the marker, then joins the contiguous non-blank lines above
  // them into one paragraph.
  std::size_t k = marker;
  while (k > 0 && blank(lines[k - 1])) --k;
  std::string paragraph;
  for (; k > 0 && !blank(lines[k - 1]); --k) paragraph = trimmed(lines[k - 1]) + " " + paragraph;
  return paragraph.find('"' + message + '"') != std::string::npos;
}

// The input file an example stands for, completed as the page says.
void complete_job(DocExample& ex) {
  const auto has = [&](std::initializer_list<const char*> heads) {
    return std::any_of(ex.lines.begin(), ex.lines.end(), [&](const std::string& l) {
      const std::string c = cleaned(l);
      return std::any_of(heads.begin(), heads.end(),
                         [&](const char* h) { return starts_with(c, h); });
    });
  };
  std::string job;
  for (const auto& l : ex.lines) job += l + "\n";
  // An example with its own ****End line, in any letter case, is taken unchanged.
  if (has({"****end"})) {
    ex.job = job;
    return;
  }
  const auto first = std::find_if_not(ex.lines.begin(), ex.lines.end(), comment_or_blank);
  // The first line that is neither blank nor a comment decides: if it is not a header, the
  // section's block header goes in front, even when that block is "" and a problem has been
  // recorded.
  if (first != ex.lines.end() && cleaned(*first)[0] != '*') {
    if (ex.block.empty())
      ex.problem = "lines without a header in a section that documents no single block";
    job = "****" + ex.block + "\n" + job;
  }
  if (!has({"****spin", "****ion"})) job = "****Spin\n1\n" + job;
  ex.job = job + "****End\n";
}

}  // namespace

std::filesystem::path input_doc_path() { return source_dir() / "docs" / "input.md"; }

DocPage read_doc_page(const std::string& text) {
  const std::vector<std::string> lines = split_lines(text);
  const std::size_t n = lines.size();
  DocPage page;
  std::vector<Heading> headings;
  // An example whose code block starts at line index `start` (0-based: its first
  // line, or its opening fence), with the given lines.
  const auto add_example = [&](std::size_t start, std::vector<std::string> body) {
    DocExample ex;
    ex.line = static_cast<int>(start) + 1;
    // The smallest indentation of the non-blank lines; when every line is blank it stays npos, but
    // then substr is never reached.
    std::size_t common = std::string::npos;
    for (const auto& l : body)
      if (!blank(l)) common = std::min(common, indent_of(l));
    for (auto& l : body) l = blank(l) ? "" : l.substr(common);
    ex.lines = std::move(body);
    ex.block = section_block(headings);
    // Looks only at the nearest non-blank line above the block's start for a marker.
    for (std::size_t k = start; k-- > 0;) {
      if (blank(lines[k])) continue;
      read_marker(lines[k], ex);
      if (!ex.refused.empty() && !quoted_above(lines, k, ex.refused))
        ex.problem = "the paragraph above the marker does not quote \"" + ex.refused + "\"";
      break;
    }
    complete_job(ex);
    page.examples.push_back(std::move(ex));
  };

  for (std::size_t i = 0; i < n; ++i) {
    const std::string& l = lines[i];
    // An unclosed fence runs to the end of the page; setting i to k skips the closing fence.
    if (starts_with(trimmed(l), "```")) {  // a fenced block
      std::size_t k = i + 1;
      while (k < n && !starts_with(trimmed(lines[k]), "```")) ++k;
      add_example(i, {lines.begin() + static_cast<long>(i) + 1,
                      lines.begin() + static_cast<long>(std::min(k, n))});
      i = k;
    } else if (indent_of(l) >= 4 && !blank(l) && (i == 0 || blank(lines[i - 1]))) {
      // An indented block needs a blank line or the page start before it, so a line continuing a
      // list item is not taken; blank lines inside it are kept, trailing ones dropped, and i = k -
      // 1 resumes the scan at the first line after it.
      std::size_t k = i;
      while (k < n && (blank(lines[k]) || indent_of(lines[k]) >= 4)) ++k;
      std::size_t end = k;
      while (end > i && blank(lines[end - 1])) --end;
      add_example(i, {lines.begin() + static_cast<long>(i),
                      lines.begin() + static_cast<long>(end)});
      i = k - 1;
    } else if (const std::size_t level = l.find_first_not_of('#');
               level > 0 && level != std::string::npos && l[level] == ' ') {
      // A heading closes every open heading of its own level or deeper, so the stack holds only
      // its ancestors.
      while (!headings.empty() && headings.back().level >= static_cast<int>(level))
        headings.pop_back();
      headings.push_back({static_cast<int>(level), l.substr(level)});
    } else if (starts_with(trimmed(l), "|") && i + 1 < n &&
               starts_with(trimmed(lines[i + 1]), "|-")) {
      DocTable t;
      t.line = static_cast<int>(i) + 1;
      t.header = cells(l);
      // Rows start after the "|-" separator and continue while lines begin with "|".
      std::size_t k = i + 2;
      for (; k < n && starts_with(trimmed(lines[k]), "|"); ++k) t.rows.push_back(cells(lines[k]));
      page.tables.push_back(std::move(t));
      i = k - 1;
    }
  }
  return page;
}

WorkedRotation worked_rotation(const DocPage& page) {
  WorkedRotation w;
  for (const auto& t : page.tables) {
    // Only the first table whose header is exactly g, x, y, z counts; its job is the last example
    // starting above it, and both pointers refer into page.
    if (t.header != std::vector<std::string>{"g", "x", "y", "z"}) continue;
    w.table = &t;
    for (const auto& ex : page.examples)
      if (ex.line < t.line) w.job = &ex;
    break;
  }
  return w;
}

}  // namespace zan_test
