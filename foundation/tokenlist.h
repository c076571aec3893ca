#pragma once
// tokenlist: splits a command line or any text into words, honouring quotes, and joins words
// back into a command line. The list's own text (it is a unistr) is the joined form.
//
// Splitting keeps quote characters and backslashes inside the words; see split().

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/unistr.h"

namespace qr {

class tokenlist : public unistr {
 public:
  // Null delimiters give " \t\n\r"; null quotes give "\"'".
  explicit tokenlist(const char* delimiters = nullptr, const char* quotes = nullptr);
  tokenlist(const tokenlist& other);
  tokenlist& operator=(const tokenlist& other) { assign(other); return *this; }
  ~tokenlist() override;

  void clear();
  // Clears the list, takes the text as its own, splits it (with new delimiters when given)
  // and rebuilds the arrays and the joined text.
  void set_text(const unistr& text, const char* delimiters = nullptr);
  // Takes the other string's text and splits it with this list's settings.
  unistr& assign(const unistr& other) override;
  // Clears the words and splits the text; returns the word count.
  //  - a delimiter outside quotes ends a word; the delimiters after it are skipped;
  //  - a quote character toggles its own quoted state and stays in the word; the states
  //    carry over from word to word;
  //  - a backslash before a quote character keeps both and toggles nothing.
  // A text beginning with delimiters yields an empty first word; trailing delimiters none;
  // an unclosed quote makes the rest of the text one word.
  int split(const unistr& text, const char* delimiters = nullptr);
  void push_back(const unistr& word);
  // Rebuilds the word arrays when out of date, then rejoins the words into the list's text:
  // separated by the first delimiter, a word holding a delimiter or quote enclosed in the
  // first quote character.
  void rebuild();
  // rebuild(), then the joined text.
  virtual const char16_t* joined();

  int count() const { return int(words_.size()); }
  const unistr& word(int index) const;
  // Argument-vector arrays of count() + 1 entries, the last null; valid until the list
  // changes. Both call rebuild() when the arrays are out of date.
  const char* const* argv();
  const char16_t* const* wargv();

 private:
  struct word_entry {
    unistr text;
    std::string narrow;
  };
  void rebuild_arrays();

  unistr delimiters_;
  unistr quotes_;
  std::vector<word_entry> words_;
  bool out_of_date_ = false;
  std::vector<const char*> narrow_words_;
  std::vector<const char16_t*> wide_words_;
};

}  // namespace qr
