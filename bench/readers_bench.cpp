// Loading n entries through each reader of outside input, for n of 10,000, 100,000 and
// 1,000,000 (with 20,000 and 200,000 beside them, so that doubling can be read directly):
// INI sections, keylist keys in either file form, XML attributes on one element, XML elements
// and comments, registry hive keys and values, text lines, and the drive layer's parameter
// file keys and drive table configurations (each named by a <curconfig>). Each reader should cost time
// linear (or n log n) in n: the reported complexity fits that, and doubling n should at most
// about double the time. Files live in a temporary folder standing for C:. CTest runs the
// 10,000 cases only.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "devices/scsi/drive_table.h"
#include "devices/scsi/ini_file.h"
#include "foundation/ini_reader.h"
#include "foundation/keylist.h"
#include "foundation/results.h"
#include "foundation/text_lines.h"
#include "foundation/unc_files.h"
#include "foundation/xml_doc.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/hive_format.h"

namespace qr {
namespace {

// The folder behind drive C: for the whole run, removed at its end.
struct temp_drive {
  temp_drive() {
    const char* base = std::getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/qr-readers-XXXXXX";
    if (!mkdtemp(path.data())) std::abort();
    setenv("QR_DRIVES", ("C=" + path).c_str(), 1);
    fs::reload_drive_map();
  }
  ~temp_drive() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

const std::string& drive_folder() {
  static const temp_drive drive;
  return drive.path;
}

// Writes the file C:\<name> and gives its path as the readers name it.
std::string put(const std::string& name, const std::string& bytes) {
  std::ofstream(drive_folder() + "/" + name, std::ios::binary) << bytes;
  return "C:\\" + name;
}

std::string number(int64_t i) { return std::to_string(i); }

// `head`, then `line` of each number 0 .. n - 1, then `tail`.
template <typename Line>
std::string repeated(int64_t n, const std::string& head, Line line, const std::string& tail) {
  std::string text = head;
  for (int64_t i = 0; i < n; ++i) text += line(number(i));
  return text + tail;
}

// Runs `load` over the input made for the benchmark's n, and reports n for the complexity fit.
template <typename Make, typename Load>
void measure(benchmark::State& state, Make make, Load load) {
  const int64_t n = state.range(0);
  const auto input = make(n);
  for (auto _ : state) load(input);
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}

void load_ini(const std::string& path) {
  ini_reader ini;
  if (ini.load(unistr(path.c_str())) != 1) std::abort();
}

void load_keylist(const std::string& path) {
  keylist store;
  if (store.load(unistr(path.c_str())) != result_done) std::abort();
}

void load_lines(const std::string& path) {
  FILE* file = unc_fopen(unistr(path.c_str()), "rb");
  if (!file) std::abort();
  std::u16string line;
  while (read_whole_text_line(file, line) == whole_line::read) benchmark::DoNotOptimize(line);
  close_text_file(file);
}

void load_xml(const std::string& path) {
  xml_doc document;
  if (load_xml_file(unistr(path.c_str()), document) != result_ok || !document.root()) std::abort();
}

void load_parameters(const std::string& path) {
  IniFile ini;
  if (ini.load(path) != 1 || !ini.get("regparm", "key0")) std::abort();
}

void load_drive_table(const std::string& path) {
  drive_table table;
  if (!table.load(path) || table.drives().size() != 1) std::abort();
}

// The readers that load a file: each benchmark's file is `head`, `line` of each number, and
// `tail`.
struct file_case {
  const char* benchmark;
  const char* file;
  const char* head;
  std::string (*line)(const std::string& i);
  const char* tail;
  void (*load)(const std::string& path);
};

const file_case file_cases[] = {
    {"BM_IniSections", "sections.ini", "",
     [](const std::string& i) { return "[Section " + i + "]\nkey=" + i + "\n"; }, "", load_ini},
    {"BM_KeylistXml", "keys.xml", "<?xml version=\"1.0\"?>\r\n<keylist>\r\n",
     [](const std::string& i) { return " <key name=\"key" + i + "\">value " + i + "</key>\r\n"; },
     "</keylist>\r\n", load_keylist},
    {"BM_KeylistIni", "keys.ini", "[Settings]\r\n",
     [](const std::string& i) { return "key" + i + " = value " + i + "\r\n"; }, "", load_keylist},
    {"BM_XmlAttributes", "attributes.xml", "<element",
     [](const std::string& i) { return " name" + i + "=\"" + i + "\""; }, "/>", load_xml},
    {"BM_XmlElements", "elements.xml", "<?xml version=\"1.0\"?>\n<list>\n",
     [](const std::string& i) { return " <item id=\"" + i + "\">text</item>\n"; }, "</list>\n",
     load_xml},
    {"BM_XmlComments", "comments.xml", "<?xml version=\"1.0\"?>\n<list>\n",
     [](const std::string& i) { return " <!-- note " + i + " --><?pi " + i + "?>\n"; },
     "<item>last</item></list>\n", load_xml},
    {"BM_ParameterFileKeys", "param.ini", "[Regparm]\n",
     [](const std::string& i) { return "key" + i + " = " + i + "\n"; }, "", load_parameters},
    {"BM_DriveTableConfigs", "drives.xml",
     "<?xml version=\"1.0\"?>\n<user_table>\n<tapedrive_list>\n<tape_drive mfg=\"HP\">"
     "<name>Drive</name>\n<config_list>\n",
     [](const std::string& i) {
       return "<config modesel=\"00 00 10 08\"  paged=\"no\">Density " + i +
              "</config><curconfig>Density " + i + "</curconfig>\n";
     },
     "</config_list>\n</tape_drive>\n</tapedrive_list>\n</user_table>\n", load_drive_table},
    {"BM_TextLines", "lines.txt", "",
     [](const std::string& i) { return "line " + i + " of some settings text\r\n"; }, "",
     load_lines},
};

// Keys as a hive file names them: one header per key, eight subkeys to a key.
std::string hive_of_keys(int64_t n) {
  std::string text = std::string(reg::hive_format_line) + "\n";
  for (int64_t i = 0; i < n; ++i) {
    std::string path = "Key" + number(i % 8);
    for (int64_t rest = i / 8; rest > 0; rest /= 8) path = "Key" + number(rest % 8) + "\\" + path;
    text += "[SOFTWARE\\" + path + "]\n\"Value\"=dword:0000002a\n";
  }
  return text;
}

void load_hive(const std::string& text) {
  reg::key_node root;
  if (!reg::read_hive_text(text, root)) std::abort();
}

void BM_HiveKeys(benchmark::State& state) { measure(state, hive_of_keys, load_hive); }

void BM_HiveValues(benchmark::State& state) {
  measure(
      state,
      [](int64_t n) {
        return repeated(
            n, std::string(reg::hive_format_line) + "\n[SOFTWARE\\Many]\n",
            [](const std::string& i) { return "\"Value " + i + "\"=sz:\"text\"\n"; }, "");
      },
      load_hive);
}

void BM_HiveWrite(benchmark::State& state) {
  measure(
      state,
      [](int64_t n) {
        reg::key_node root;
        if (!reg::read_hive_text(hive_of_keys(n), root)) std::abort();
        return root;
      },
      [](const reg::key_node& root) { benchmark::DoNotOptimize(reg::write_hive_text(root)); });
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {10000, 20000, 100000, 200000, 1000000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_HiveKeys)->Apply(sizes);
BENCHMARK(BM_HiveValues)->Apply(sizes);
BENCHMARK(BM_HiveWrite)->Apply(sizes);

}  // namespace
}  // namespace qr

int main(int argc, char** argv) {
  for (const qr::file_case& c : qr::file_cases) {
    benchmark::RegisterBenchmark(c.benchmark, [&c](benchmark::State& state) {
      qr::measure(
          state, [&c](int64_t n) { return qr::put(c.file, qr::repeated(n, c.head, c.line, c.tail)); },
          c.load);
    })->Apply(qr::sizes);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
