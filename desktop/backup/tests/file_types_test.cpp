/*
 * Checks how a file name leads to a type text and an icon name. The first test parses glob lines
 * and a type description from literals, while the second passes only names and so rests on the
 * type data of the system.
 */
#include "desktop/backup/file_types.h"

#include <gtest/gtest.h>

namespace qr::desktop {
namespace {

TEST(FileTypes, GlobsAndComments) {
  const std::vector<mime_glob> globs = parse_globs2(
      "# generated\n"
      "50:text/plain:*.txt\n"
      "50:text/x-readme:README*\n"
      "80:text/x-makefile:makefile\n"
      "50:text/x-c++src:*.C:cs\n"
      "50:text/x-csrc:*.c\n"
      "55:application/x-compressed-tar:*.tar.gz\n"
      "50:application/gzip:*.gz\r\n"
      "nonsense line\n"
      "x:bad/weight:*.bad\n");
  // Ten lines go in and seven globs come out: the comment, the line without fields and the line
  // whose weight is no number are dropped.
  ASSERT_EQ(globs.size(), 7u);
  const std::pair<const char*, const char*> cases[] = {
      {"notes.txt", "text/plain"},     {"NOTES.TXT", "text/plain"},  // case ignored
      {"Makefile", "text/x-makefile"},                               // a higher weight
      {"main.C", "text/x-c++src"},  // case kept where the glob says so
      {"main.c", "text/x-csrc"},       {"set.tar.gz", "application/x-compressed-tar"},
      {"log.gz", "application/gzip"},  {"photo.xyz", ""},
  };
  // set.tar.gz fits both *.gz at 50 and *.tar.gz at 55, and the higher weight wins. No match gives
  // an empty type.
  for (const auto& [name, type] : cases) EXPECT_EQ(mime_type_of(name, globs), type) << name;

  // The comment with a language is passed over, the entity is decoded, and comment-x must not be
  // taken for comment.
  EXPECT_EQ(mime_comment("<mime-type type=\"text/plain\">\n"
                         "  <comment xml:lang=\"de\">Text</comment>\n"
                         "  <comment>plain text &amp; more</comment>\n"
                         "  <comment-x>no</comment-x></mime-type>"),
            "plain text & more");
  EXPECT_EQ(mime_comment("<mime-type/>"), "");
}

TEST(FileTypes, Names) {
  EXPECT_EQ(file_type_name("Photos", true), "File Folder");
  EXPECT_EQ(file_type_name("qzxw", false), "File");
  EXPECT_EQ(file_type_name("archive.zzqq", false), "ZZQQ File");
  // Debian's shared-mime-info names plain text so.
  EXPECT_EQ(file_type_name("notes.txt", false), "plain text document");
  EXPECT_EQ(file_icon_name("notes.txt"), "text-plain");
  EXPECT_EQ(file_icon_name("qzxw"), "text-x-generic");
  EXPECT_EQ(kind_icon_file(14), "x.ini");
  EXPECT_EQ(kind_icon_file(12), "x.inf");
}

}  // namespace
}  // namespace qr::desktop
