// Relations over fixtures of the catalogue's tables: the media views (scan slaves, blank
// slave rows, a join from a 14-digit to a 15-digit number), the browse join (an exact slave),
// queries served by tags or by reading every row (the same rows either way), sorts with ties
// in record order, and the codes of top and skip.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"
#include "platform/xbase/query_plan.h"
#include "platform/xbase/relation.h"
#include "platform/xbase/tests/system_tables.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

using testing::system_table;
using testing::text_of;

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [t, file] : {std::pair{&jobs, "JobsTable.dbf"}, std::pair{&links, "MEDBKP.DBF"},
                           std::pair{&media, "MEDIA.DBF"}}) {
      const auto& def = system_table(file);
      ASSERT_EQ(t->create(dir / def.file, def.fields, def.tags), code::success);
    }
    // key, activity, media type, date, files, deleted
    job("j1", 0, 1, "20200101000000", 5);
    job("j2", 2, 2, "20200301000000", 3);
    job("j3", 0, 1, "20200401000000", 0);
    job("j4", 0, 1, "20200501000000", 1);
    job("j5", 0, 1, "20200601000000", 9, true);
    for (auto [key, vol] : std::vector<std::pair<const char*, int>>{
             {"j1", 100}, {"j1", 200}, {"j2", 100}, {"j4", 100}, {"j3", 100}, {"j5", 200}}) {
      ASSERT_EQ(links.data().append_start(), code::success);
      links.data().set_text("REC_ID", key);
      links.data().set_integer("VOL_ID", vol);
      ASSERT_EQ(links.data().append(), code::success);
    }
    for (int vol : {100, 200, 300}) {
      ASSERT_EQ(media.data().append_start(), code::success);
      media.data().set_integer("VOL_ID", vol);
      media.data().set_integer("TYPE", 1);
      ASSERT_EQ(media.data().append(), code::success);
    }
  }
  void job(const char* key, int activity, int type, const char* date, int files,
           bool deleted = false) {
    table& t = jobs.data();
    ASSERT_EQ(t.append_start(), code::success);
    t.set_text("REC_ID", key);
    t.set_integer("ACTIVITY", activity);
    t.set_integer("MED_TYPE", type);
    t.set_text("BKP_DATE", date);
    t.set_integer("FILES", files);
    if (deleted) t.delete_row();
    ASSERT_EQ(t.append(), code::success);
  }
  std::string row_text() {
    std::string vol = text_of(media.data(), "VOL_ID");
    vol.erase(0, vol.find_first_not_of(' ') == std::string::npos ? vol.size() : vol.find_first_not_of(' '));
    return text_of(jobs.data(), "REC_ID") + "/" + vol;
  }
  // Each combined row as "job/volume" (blank parts empty), walked with skip(1).
  std::vector<std::string> walk(relation& r) {
    std::vector<std::string> out;
    int rc = r.top();
    for (; rc == code::success; rc = r.skip())
      out.push_back(row_text());
    EXPECT_EQ(rc, code::eof);
    return out;
  }

  testing::temp_folder dir;
  indexed_table jobs, links, media;
};

TEST_F(Catalogue, MediaViewBySet) {
  relation r;
  int link = 0, volume = 0;
  ASSERT_EQ(r.init(jobs.data(), &jobs.index()), code::success);
  ASSERT_EQ(r.add_slave(relation::master, links.data(), links.index(), "MB_1", "REC_ID",
                        relation_type::scan, link),
            code::success);
  // MEDBKP's VOL_ID has 14 digits, MEDIA's 15: keys compare by value.
  ASSERT_EQ(r.add_slave(link, media.data(), media.index(), "MED_TAG", "VOL_ID",
                        relation_type::scan, volume),
            code::success);
  ASSERT_EQ(r.set_query(".NOT.DELETED().AND.(ACTIVITY  = 0.OR.ACTIVITY  = 2).AND."
                        "MEDIA->OWNER # 'del_info'.AND.FILES > 0"),
            code::success);
  ASSERT_EQ(r.set_sort("DESCEND(STR(ACTIVITY))+ASCEND(STR(MED_TYPE))+"
                       "ASCEND(STR(MEDIA->VOL_ID))+DESCEND(BKP_DATE)"),
            code::success);
  const std::vector<std::string> expected = {"j2/100", "j4/100", "j1/100", "j1/200"};
  EXPECT_EQ(walk(r), expected);
  // Re-run from the top and skip ahead, as the media cursors do.
  ASSERT_EQ(r.top(), code::success);
  EXPECT_EQ(r.skip(3), code::success);
  EXPECT_EQ(row_text(), "j1/200");
  EXPECT_EQ(r.skip(-2), code::success);
  EXPECT_EQ(text_of(jobs.data(), "REC_ID"), "j4");
  EXPECT_EQ(r.skip(-5), code::bof);
  EXPECT_EQ(text_of(jobs.data(), "REC_ID"), "j2");
  EXPECT_EQ(r.skip(4), code::eof);
  EXPECT_TRUE(jobs.data().eof() && media.data().eof());
  EXPECT_EQ(r.skip(), code::err_record);
}

TEST_F(Catalogue, MediaViewByVolumeGivesBlankSlaveRows) {
  relation r;
  int link = 0, job_id = 0;
  ASSERT_EQ(r.init(media.data(), &media.index()), code::success);
  ASSERT_EQ(r.add_slave(relation::master, links.data(), links.index(), "MB_2", "VOL_ID",
                        relation_type::scan, link),
            code::success);
  ASSERT_EQ(r.add_slave(link, jobs.data(), jobs.index(), "BKP_RECID", "REC_ID",
                        relation_type::scan, job_id),
            code::success);
  ASSERT_EQ(r.set_query(".NOT.DELETED().AND.JobsTable->ACTIVITY = 0.AND.OWNER # 'del_info'"
                        ".AND.(TYPE = 1)"),
            code::success);
  // Master record order; each volume's links in tag order (record order for equal keys).
  // j5 is deleted but the query tests only the master's mark. Volume 300 has no link.
  const std::vector<std::string> expected = {"j1/100", "j4/100", "j3/100",
                                             "j1/200", "j5/200", "/300"};
  EXPECT_EQ(walk(r), expected);
  ASSERT_EQ(r.top(), code::success);
  ASSERT_EQ(r.skip(5), code::success);
  EXPECT_FALSE(r.matched(link));
  EXPECT_FALSE(r.matched(job_id));
  EXPECT_TRUE(links.data().eof());
  EXPECT_EQ(text_of(links.data(), "REC_ID"), "");
}

TEST_F(Catalogue, ExactSlaveGivesOneRow) {
  relation r;
  int link = 0;
  ASSERT_EQ(r.init(links.data(), &links.index()), code::success);
  ASSERT_EQ(r.add_slave(relation::master, jobs.data(), jobs.index(), "BKP_RECID", "REC_ID",
                        relation_type::exact, link),
            code::success);
  ASSERT_EQ(r.set_query("JobsTable->FILES > 2"), code::success);
  std::vector<uint32_t> rows;
  for (int rc = r.top(); rc == code::success; rc = r.skip()) rows.push_back(r.recno(relation::master));
  EXPECT_EQ(rows, (std::vector<uint32_t>{1, 2, 3, 6}));
}

TEST_F(Catalogue, QueriesServedByTagsMatchFullScans) {
  const std::vector<std::string> queries = {
      ".NOT.DELETED().AND.REC_ID = 'j1'",
      ".NOT.DELETED().AND.ACTIVITY < 2",
      "REC_ID = 'j5'",
      ".NOT.DELETED().AND.BKP_DATE > '20200301000000'.AND.ACTIVITY = 0",
      "(MED_TYPE = 1.OR.MED_TYPE = 2).AND.FILES > 0",
      "ALLTRIM(REC_ID) = 'j2'.OR.FILES = 5",
      "REC_ID = 'j1xxxxxxxxxx'",
      "REC_ID < 'j3'",
      "'j3' <= REC_ID",
      "ACTIVITY # 1",
      "REC_ID # 'j1'.AND.ACTIVITY # 0",
      "ACTIVITY # 1.OR.FILES = 5",
      "(ACTIVITY # 5.AND.ACTIVITY # 0)",
      "REC_ID # 'j1xxxxxxxxxx'",
  };
  for (const std::string& q : queries) {
    std::vector<uint32_t> by_index, by_scan;
    for (auto [index, out] : {std::pair{&jobs.index(), &by_index}, std::pair{(compound_index*)nullptr, &by_scan}}) {
      relation r;
      ASSERT_EQ(r.init(jobs.data(), index), code::success);
      ASSERT_EQ(r.set_query(q), code::success) << q;
      for (int rc = r.top(); rc == code::success; rc = r.skip()) out->push_back(r.recno(relation::master));
    }
    EXPECT_EQ(by_index, by_scan) << q;
  }
}

TEST_F(Catalogue, NotEqualIsServedByTheRangesEitherSide) {
  const std::vector<indexed_condition> parts = plan_filter("REC_ID # 'j1'", jobs.index(), jobs.data().alias());
  ASSERT_EQ(parts.size(), 1u);
  ASSERT_EQ(parts[0].ranges.size(), 2u);
  EXPECT_TRUE(parts[0].ranges[0].has_high && !parts[0].ranges[0].high_inclusive);
  EXPECT_TRUE(parts[0].ranges[1].has_low && !parts[0].ranges[1].low_inclusive);
}

TEST_F(Catalogue, SortsKeepRecordOrderForTies) {
  for (compound_index* index : {&jobs.index(), (compound_index*)nullptr}) {
    relation r;
    ASSERT_EQ(r.init(jobs.data(), index), code::success);
    // A tag's expression (walked in tag order when the index is given) and a sort of its own.
    for (const char* sort : {"MED_TYPE", "STR(MED_TYPE)"}) {
      ASSERT_EQ(r.set_sort(sort), code::success);
      std::vector<uint32_t> rows;
      for (int rc = r.top(); rc == code::success; rc = r.skip()) rows.push_back(r.recno(relation::master));
      EXPECT_EQ(rows, (std::vector<uint32_t>{1, 3, 4, 5, 2})) << sort;
    }
    ASSERT_EQ(r.set_query(".NOT.DELETED()"), code::success);
    ASSERT_EQ(r.set_sort("DESCEND(BKP_DATE)"), code::success);
    std::vector<uint32_t> rows;
    for (int rc = r.top(); rc == code::success; rc = r.skip()) rows.push_back(r.recno(relation::master));
    EXPECT_EQ(rows, (std::vector<uint32_t>{4, 3, 2, 1}));
  }
}

TEST_F(Catalogue, RefusedTextsAndEmptyResults) {
  relation r;
  int id = 0;
  EXPECT_EQ(r.top(), code::err_relation);
  ASSERT_EQ(r.init(jobs.data(), &jobs.index()), code::success);
  EXPECT_EQ(r.set_query("REC_ID = "), code::err_expr_syntax);
  EXPECT_EQ(r.set_query("FILES"), code::err_expr_type);
  EXPECT_EQ(r.set_sort("NO_SUCH"), code::err_expr_field);
  EXPECT_EQ(r.add_slave(3, links.data(), links.index(), "MB_1", "REC_ID", relation_type::scan, id),
            code::err_relation);
  EXPECT_EQ(r.add_slave(0, links.data(), links.index(), "NO_TAG", "REC_ID", relation_type::scan, id),
            code::err_field);
  EXPECT_EQ(r.add_slave(0, links.data(), links.index(), "MB_1", "FILES", relation_type::scan, id),
            code::err_expr_type);
  ASSERT_EQ(r.set_query("REC_ID = 'none'"), code::success);
  EXPECT_EQ(r.top(), code::eof);
  EXPECT_TRUE(jobs.data().eof());
}

TEST(Relation, BrowseJoinSortsByNameIgnoringCase) {
  testing::temp_folder dir;
  indexed_table versions, files;
  const auto& v = system_table("FileVersions.dbf");
  const auto& f = system_table("BKPFILES.DBF");
  ASSERT_EQ(versions.create(dir / v.file, v.fields, v.tags), code::success);
  ASSERT_EQ(files.create(dir / f.file, f.fields, f.tags), code::success);
  // id, parent, is file, name
  const std::vector<std::tuple<int, int, int, const char*>> items = {
      {1, 0, 0, "C:"}, {2, 1, 1, "b.txt"}, {3, 1, 0, "Zeta"}, {4, 1, 1, "A.txt"},
      {5, 1, 0, "alpha"}, {6, 3, 1, "inner"}, {7, 1, 1, "B.TXT"}};
  for (const auto& [id, parent, is_file, name] : items) {
    ASSERT_EQ(versions.data().append_start(), code::success);
    versions.data().set_integer("FILE_ID", id);
    versions.data().set_text("REC_ID", "k1");
    versions.data().set_integer("PRV_FILEID", parent);
    versions.data().set_integer("FILE_IND", is_file);
    ASSERT_EQ(versions.data().append(), code::success);
    // The file rows in another order than the versions.
  }
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const auto& [id, parent, is_file, name] = *it;
    ASSERT_EQ(files.data().append_start(), code::success);
    files.data().set_integer("FILE_ID", id);
    files.data().set_text("FILE_NAME", name);
    files.data().set_integer("FILE_IND", is_file);
    ASSERT_EQ(files.data().append(), code::success);
  }
  relation r;
  int slave = 0;
  ASSERT_EQ(r.init(versions.data(), &versions.index()), code::success);
  ASSERT_EQ(r.add_slave(relation::master, files.data(), files.index(), "FILE_TAG", "FILE_ID",
                        relation_type::exact, slave),
            code::success);
  ASSERT_EQ(r.set_query(".NOT.DELETED().AND.(FILE_TYPE = 0.OR.FILE_TYPE = 4.OR.FILE_TYPE = 5)"
                        ".AND.PRV_FILEID = 1.AND.REC_ID = 'k1'"),
            code::success);
  ASSERT_EQ(r.set_sort("ASCEND(FILE_IND)+ASCEND(UPPER(BKPFILES->FILE_NAME))"), code::success);
  std::vector<std::string> names;
  for (int rc = r.top(); rc == code::success; rc = r.skip())
    names.push_back(text_of(files.data(), "FILE_NAME"));
  // Folders first, then files, by name ignoring case; "b.txt" and "B.TXT" tie: record order.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Zeta", "A.txt", "b.txt", "B.TXT"}));
}

}  // namespace
}  // namespace qr::xbase
