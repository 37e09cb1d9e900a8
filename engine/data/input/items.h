// The items of one input line, and the rules every block applies to them.
//
// Every line of every block is taken apart here, by one scanner: items are
// separated by blanks or a comma, a slash outside quotes ends the line (nothing
// after it is read or counted), a word may be quoted with ' or " (a doubled
// quote stands for itself), and a bracket group, the strain width of a model
// value "2.0(0.05)" or the indices of a survey target "m(3,2)", stays part of
// its item with its commas and blanks.  The blocks then say what each place of
// their lines holds (a real value, a whole number, a real value with an
// optional strain, or a word) and how many numbers the line takes, and one
// routine (items_ok) reads every item in its place or refuses the line, naming
// the item:
//   - an empty item, two commas with nothing between them ("A value is missing
//     between two commas.");
//   - a character outside printable ASCII (a no-break space, a Unicode minus, a
//     degree sign, a form feed) anywhere but in a quoted word;
//   - an item in a number's place that is no number: a number run into letters,
//     "0.1t" or "500,5g" (a unit or a comment glued to a value), an item that
//     begins as a number and is none ("2.5.1", "--0.5", "1;", "-"), a word, or
//     a value whose strain bracket is followed by more text;
//   - a decimal comma: the one comma of a group of two items joined by it alone
//     ("10,5", "-0,05", "1,0e-6", also "0,5," and ",90,5 "), whole digits before
//     it and digits (with an exponent) after it, in the place of a real value,
//     where reading the comma as a point gives a count the line takes;
//   - a count of numbers, or of words, the line does not take.
// Words may follow the values of a keyword line (a unit, "mass 500 g/mol") and
// are not read; a number after such a word is refused with the word named.
// A comma right after a keyword separates, as a blank does.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace data::input {

struct Item {
  std::string text;          // as written; a quoted word without its quotes
  std::size_t begin = 0;     // offset of its first character in the scanned text
  std::size_t end = 0;       // offset just after it
  bool quoted = false;
  bool empty = false;        // nothing before a comma that follows another comma
  bool joined = false;       // one comma, and nothing else, joins it to the next item
};

class LineItems {
 public:
  // text: the part of a line that holds the items.  after_keyword: a keyword
  // stands before it, so a comma before the first item separates it from the
  // keyword; on a line of values alone such a comma leaves a value out.
  LineItems(std::string_view text, bool after_keyword);

  std::size_t size() const { return items_.size(); }
  const Item& operator[](std::size_t k) const { return items_[k]; }
  // A slash ended the line (the items after it are not scanned).
  bool slashed() const { return slashed_; }
  // A line of values alone began with a comma (its first item is empty).
  bool leading_comma() const { return leading_comma_; }
  // The text of the items k to last, as written (a group of joined items).
  std::string_view span(std::size_t k, std::size_t last) const;
  // The text before the slash (all of it when there is none): what the line holds.
  std::string_view read_text() const;

 private:
  std::string text_;
  std::vector<Item> items_;
  bool slashed_ = false;
  bool leading_comma_ = false;
  std::size_t slash_ = std::string::npos;  // offset of the slash
};

// Whether an item reads as a number (finite or not), and whether it is a number
// run into letters ("0.1t", "1t", "-2.05e1x(0.5)": the value before a strain
// bracket is judged); an exponent the language reads ("1e-3", "1.0d+02") keeps
// it a number.
bool is_number(std::string_view item);
bool number_into_letters(std::string_view item);
// Whether an item begins as a number does: with a sign, a digit or a point.
bool begins_as_number(std::string_view item);

// Reads one real value: 0 when it is stored in v, kBadItemStatus for text that
// is no number, kNotFiniteStatus for a number that is not finite (v unchanged).
int read_real_value(std::string_view text, double& v);

// Reads the items of a line in order, as the blocks ask for them.  A slash
// ends the reading: the items not yet read keep their values.  After the first
// failure every further call fails; status() is then -1 when the line ended
// before the item, kBadItemStatus for an item that is not of its kind, or
// kNotFiniteStatus for a number that is not finite.
class ItemReader {
 public:
  explicit ItemReader(const LineItems& items) : items_(items) {}
  bool real(double& v);
  bool integer(int& v);
  bool word(std::string& v);
  bool ok() const { return status_ == 0; }
  int status() const { return status_; }
  bool slashed() const { return next_ >= items_.size() && items_.slashed(); }
  // True when the last call stored a value (false after a slash or a failure).
  bool stored() const { return stored_; }
  // Items left to read.
  bool more() const { return next_ < items_.size(); }

 private:
  const Item* take();
  const LineItems& items_;
  std::size_t next_ = 0;
  int status_ = 0;
  bool stored_ = false;
};

// What each place of a line holds: 'r' a real value, 'i' a whole number, 's' a
// real value that may carry a strain width in brackets ("2.0(0.05)"), 'w' a
// word; the last letter stands for every later place.
char place_of(std::string_view places, std::size_t p);

// Whether a line takes `count` numbers (`slashed`: a slash ended them).
using CountRule = std::function<bool(int count, bool slashed)>;

// How a block reports a refused line.  A keyword line is the title of an error
// report whose hint is the rule broken and the block's hint; a model line, told
// apart by its number of values, gives its block's own title first, then the
// line, then the rule and the hint, as plain lines.
struct LineReport {
  explicit LineReport(std::string_view block_hint, std::string_view block_title = {})
      : hint(block_hint), title(block_title) {}
  // A report that only notes a refusal in *refused: a reading of a line that
  // must not end the job (the window's reading of a job's mode).
  static LineReport quiet(bool* refused) {
    LineReport r{{}};
    r.refused = refused;
    return r;
  }
  std::string_view hint;
  std::string_view title;   // empty for a keyword line
  bool* refused = nullptr;  // set: the refusal is noted here, not reported
  void refuse(std::string_view line, std::string_view rule) const;
  // A line whose items could not be read (read_items' status): reported as
  // read_failure reports it.
  void refuse_read(std::string_view line, int status) const;
};

// The form of a line: its places, the most numbers it takes, and (for the
// count test) the counts it takes with the report of another count.
//   - A line of numbers reads every item as a number: on a model line
//     (whole = true) every item counts; elsewhere the numbers are counted.
//   - note_after: words may follow the values (a keyword line: "mass 500
//     g/mol", "bsus 0.1 1.5 T"), once `least` numbers (at least one) are read.
//     They are not read, and no number may follow them.
//   - A line of words (places of 'w' only) takes as many words as it has
//     places; with note_after, words beyond them are not read.
struct LineForm {
  LineForm() = default;
  LineForm(std::string_view line_places, int most_numbers)
      : places(line_places), most(most_numbers) {}
  std::string_view places = "r";
  int most = 1;
  int least = 0;
  bool whole = false;
  bool note_after = false;
  CountRule takes;                      // empty: 0 to `most`
  std::function<void()> refuse_count;   // empty: "The line takes at most <most> numbers."
};

// The numbers a line holds, as items_ok found them.
struct LineNumbers {
  int count = 0;           // numbers (every item, on a model line) before a note, the slash or the end
  bool slashed = false;    // a slash ended them
};

// Applies the rules above to the items of a line, in order: an empty item, a
// character outside printable ASCII, an item that is not of its place's kind,
// a decimal comma, a number that is not finite (NaN, Infinity, beyond the
// range of a double: no model or setting has one), the count.  On a model line
// (whole) an item that is no number, but for a number run into letters, is
// named with a wrong count only: with a count the line takes, its block reads
// the fields first and names the item where it reads it (item_refusal).  False
// after the report (through report, or form.refuse_count); numbers receives
// the count.
bool items_ok(std::string_view line, const LineItems& items, const LineForm& form,
              const LineReport& report, LineNumbers* numbers = nullptr);

// The refusal of item k, in the number place `place`, that is no number of
// its place ("The item x is not a number.", "The item 2.0(0.05)5 goes on after
// its bracket: ...").
std::string item_refusal(const LineItems& items, std::size_t k, char place);

// What the letters of a line before its values are, for the report of a word
// that runs them into other letters.
enum class Keyword {
  numbers,  // a keyword, or a form word, whose values are numbers
  word,     // a keyword whose first value is a word (field x, gdir xy, opmode sim
            // s): the letters that run into it may be that word
  none,     // no keyword (a code no target has)
};

// The report of a word that runs a keyword of a line into other letters
// ("tmags 2 4 10": the keyword tmag, then the letter s where its values begin),
// saying what to write: "The word tmags is no keyword of this block: write
// tmag."; for a later word of the line ("field powders 4") "The word powders is
// no word of this line: write powder.".  Where the keyword's first value is a
// word, the letters may be that word written without a blank ("gdirx") as well
// as a slip ("fields x"), and the report names the keyword ("The word gdirx is
// no keyword of this block: the keyword is gdir."); where the letters are no
// keyword it names the word alone.  keyword_end is the offset just after the
// keyword's letters; false after the report.
bool keyword_apart(std::string_view line, std::size_t keyword_end, const LineReport& report,
                   Keyword keyword = Keyword::numbers);

inline constexpr std::string_view kDecimalCommaMessage =
    "A comma between two digits: write a decimal with a point, or a blank after a comma that "
    "separates values.";
inline constexpr std::string_view kEmptyItemMessage = "A value is missing between two commas.";
inline constexpr std::string_view kLeadingCommaMessage = "A value is missing before the first comma.";

// The reports of one item, named as written: "The item 2.5.1 is not a number.",
// "The item 4.5 is not a whole number.", "The item l is one more than the line
// takes.", "The item 0.1t is a number run into letters: ...", "The item 1e999 is
// not a finite number.", "The item ... holds the character U+00A0 (no-break
// space), which only a quoted word may hold.".
std::string not_a_number_message(std::string_view item);
std::string not_finite_message(std::string_view item);
std::string not_whole_message(std::string_view item);
std::string one_more_message(std::string_view item);
std::string run_into_letters_message(std::string_view item);
std::string character_message(std::string_view item);

}  // namespace data::input
