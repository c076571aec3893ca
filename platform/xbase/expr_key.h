#pragma once
// Sort keys made straight from a row for the common shapes of index expressions: columns of
// the expression's own table, text literals, numbers added or subtracted, STR(), UPPER(),
// ALLTRIM(), ASCEND() and DESCEND(), joined with +. Every tag of a table is keyed on every
// row written, so the general evaluator's text values (a string per step) would cost more
// than the index itself; here each text is written once, into the key, and numbers stay
// numbers. The bytes are exactly those the general evaluator's value gives (expression.h).

#include <string>
#include <vector>

#include "platform/xbase/expr_program.h"
#include "platform/xbase/row_view.h"

namespace qr::xbase {

class key_runner {
 public:
  // Whether `program` has a shape this runner makes keys of (else run_program must).
  static bool handles(const expr_program& program);

  // Readies the runner for `program`, the one every later run() is given.
  void prepare(const expr_program& program);

  // The key of `row` for a program `handles` accepted, into `out` (replaced); `key_length`
  // is the expression's key length. False when this row needs the general evaluator (a
  // column the layout lacks, a stored number that cannot be read): `out` is then undefined.
  bool run(const expr_program& program, const row_view& row, size_t key_length,
           std::string& out) {
    return run_column(row, key_length, out) ||
           (!pieces_.empty() && run_pieces(program, row, key_length, out)) ||
           run_steps(program, row, key_length, out);
  }
  // Most tags key one column, a number or a text, perhaps through UPPER(), ASCEND() or
  // DESCEND(): such a key is made in one step rather than through the stacks, the steps
  // taking about as long as the key itself. Each gives exactly what the steps give. False
  // when the program is not of one column, or the steps must make the key after all (a
  // column not of the type the shape expects, a row too short for the column).
  bool run_column(const row_view& row, size_t key_length, std::string& out) const {
    return shape_ != shape::steps && run_one_column(row, key_length, out);
  }
  // The column a one-column key is made of, or -1.
  int one_column() const { return shape_ == shape::steps ? -1 : column_; }

 private:
  enum class shape : uint8_t { steps, number, number_key, inverted_number_key, text, upper_text };
  bool run_one_column(const row_view& row, size_t key_length, std::string& out) const;
  bool run_steps(const expr_program& program, const row_view& row, size_t key_length,
                 std::string& out);
  // Most keys of several columns are texts joined end to end: columns, whole numbers through
  // STR() (written as their column holds them) and literals. Such a key is made piece by
  // piece, each copied into place, without the steps' dispatch and stacks, which took as long
  // as the copies. Each gives exactly what the steps give; false when the steps must make the
  // key after all (a column not of the type the piece expects, a number STR() must write).
  struct piece {
    enum class kind : uint8_t { text_column, number_column, literal };
    kind what = kind::literal;
    int column = 0;    // text_column, number_column
    size_t width = 0;  // number_column: the width STR() writes
    size_t text = 0;   // literal: which of the program's texts
  };
  void prepare_pieces(const expr_program& program);
  bool run_pieces(const expr_program& program, const row_view& row, size_t key_length,
                  std::string& out) const;

  shape shape_ = shape::steps;
  int column_ = 0;
  std::vector<piece> pieces_;        // empty when the program is not of pieces
  std::vector<size_t> text_starts_;  // where each text on the stack begins in the key
  std::vector<double> numbers_;
};

}  // namespace qr::xbase
