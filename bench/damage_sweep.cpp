// mdfbench damage-sweep FILE... [--seed S] [--copies N] [--kinds K,K...] [--processes P] [--hang SECONDS] [--out DIR] [--all]
// Saves damaged copies of each FILE in memory, as `mdfbench save COPY --record DIR` saves
// a file, and checks each against the undamaged file's save (tests/support/damage_sweep.h):
// every table saves all its rows or a line names it and the save is incomplete, every
// definition is created or named and the save is incomplete, and no row is saved that
// the file does not hold beyond the damaged records themselves. Prints
// the figures of each file, of each kind (over the files whose pages carry checksums and
// over the others) and of all, and each violating copy with its damage; --out
// writes them to DIR/violations.txt with each violating copy as DIR/FILE-N.mdf. --all
// lists the copies whose records were altered in place with no line as well, and those whose
// save changed anything and still ended in success.
//
// mdfbench damage-apply FILE "EDITS" OUT: writes the copy of FILE a damage describes.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_command.h"
#include "engine/page/page.h"
#include "platform/output_file.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/tsql_insert_parser.h"

namespace mq::bench {
namespace {

using fixture::Damage;

// An edit that would not make the damage asked for, a FILE that is no file and an OUT
// that is FILE itself are usage errors: the copy would be no copy, or no copy of that damage.
int Apply(std::vector<std::string> args) {
  if (args.size() != 3) return UsageError("damage-apply");
  const std::string& file = args[0];
  const std::string& out = args[2];
  const auto edits = fixture::ParseEdits(args[1]);
  if (!edits) {
    std::fprintf(stderr, "not a damage: %s\n", args[1].c_str());
    return UsageError("damage-apply");
  }
  if (!DataFileOpens(file)) return std::filesystem::is_directory(file) ? UsageError("damage-apply") : 1;
  if (!OutputsApart({file}, {{out, true}})) return UsageError("damage-apply");
  if (!std::ifstream(file, std::ios::binary)) {
    std::fprintf(stderr, "cannot read %s: %s\n", file.c_str(), std::strerror(errno));
    return 1;
  }
  const std::string clean = fixture::ReadWholeFile(file);
  // Each edit is checked against the file as the edits before it left it (after a cut, shorter).
  size_t bytes = clean.size();
  for (const fixture::DamageEdit& e : *edits) {
    if (const std::string problem = fixture::EditProblem(e, bytes); !problem.empty()) {
      std::fprintf(stderr, "the edit \"%s\" cannot be made to %s: %s\n", fixture::EditsText({e}).c_str(), file.c_str(),
                   problem.c_str());
      return UsageError("damage-apply");
    }
    if (e.op == fixture::DamageEdit::Op::kCut) bytes = e.page * kPageSize + e.offset;
  }
  if (std::string error; !WriteWholeFile(out, fixture::ApplyEdits(clean, *edits), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}

// Whether name is a violating copy's of the sample named sample: "SAMPLE-N.mdf", or its
// temporary "SAMPLE-N.mdf.part".
bool IsCopyName(const std::string& name, const std::string& sample) {
  if (name.compare(0, sample.size() + 1, sample + "-") != 0) return false;
  size_t at = sample.size() + 1, digits = 0;
  while (at + digits < name.size() && name[at + digits] >= '0' && name[at + digits] <= '9') ++digits;
  const std::string rest = name.substr(at + digits);
  return digits > 0 && (rest == ".mdf" || rest == ".mdf.part");
}

// The files a sweep with --out DIR writes: the folder, DIR/violations.txt, and each
// violating copy of a FILE as DIR/NAME-N.mdf. How many copies there will be is known only
// as they come: those DIR holds already are the ones that could be written over.
std::vector<PlannedOutput> SweepOutputs(const std::string& out, const std::vector<std::string>& files) {
  std::vector<PlannedOutput> outputs = {{out}, {out + "/violations.txt", true}};
  std::set<std::string> copies;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (const std::string& file : files)
      if (IsCopyName(name, std::filesystem::path(file).filename().string()))
        copies.insert(name.substr(0, name.size() - (name.ends_with(".part") ? 5 : 0)));
  }
  for (const std::string& name : copies) outputs.push_back({out + "/" + name, true});
  return outputs;
}

int Sweep(std::vector<std::string> args) {
  std::vector<std::string> files, kinds = fixture::DamageKinds();
  uint64_t seed = 37;
  int copies = 300;
  int processes = int(std::max(1u, std::thread::hardware_concurrency()));
  double hang = 60;
  bool all = false;
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool more = i + 1 < args.size();
    uint64_t number = 0;
    if (args[i] == "--seed" && more) {
      if (!NumberArg(args[++i], 0, UINT64_MAX, &seed)) return UsageError("damage-sweep");
    } else if (args[i] == "--copies" && more) {
      if (!NumberArg(args[++i], 0, 1000000, &number)) return UsageError("damage-sweep");
      copies = int(number);
    } else if (args[i] == "--processes" && more) {
      if (!NumberArg(args[++i], 1, 1000, &number)) return UsageError("damage-sweep");
      processes = int(std::min<uint64_t>(number, 64));
    } else if (args[i] == "--hang" && more) {
      if (!NumberArg(args[++i], 1, 86400, &number)) return UsageError("damage-sweep");
      hang = double(number);
    } else if (args[i] == "--out" && more) out = args[++i];
    else if (args[i] == "--all") all = true;
    else if (args[i] == "--kinds" && more) {
      kinds.clear();
      std::stringstream in(args[++i]);
      for (std::string k; std::getline(in, k, ',');) kinds.push_back(k);
    } else if (args[i].rfind("--", 0) == 0) {
      return UsageError("damage-sweep");
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) return UsageError("damage-sweep");
  // Each FILE's copies are numbered from 1 under its name: two of one name would write one set.
  for (size_t a = 0; a < files.size() && !out.empty(); ++a)
    for (size_t b = a + 1; b < files.size(); ++b)
      if (std::filesystem::path(files[a]).filename() == std::filesystem::path(files[b]).filename()) {
        std::fprintf(stderr, "%s and %s would write their violating copies into the same files, %s/%s-N.mdf\n",
                     files[a].c_str(), files[b].c_str(), out.c_str(),
                     std::filesystem::path(files[a]).filename().string().c_str());
        return UsageError("damage-sweep");
      }
  if (!OutputsApart(DatabaseFilePaths(files), out.empty() ? std::vector<PlannedOutput>{} : SweepOutputs(out, files)))
    return UsageError("damage-sweep");
  for (const std::string& k : kinds)
    if (!fixture::IsDamageKind(k)) {
      std::fprintf(stderr, "unknown damage kind %s\n", k.c_str());
      return 2;
    }
  // violations.txt is written as the sweep goes, each copy whole, under a temporary name
  // until the sweep is done: an interrupted sweep leaves none that would read as "no
  // violations". A write that fails ends the sweep in failure (exit 2) once it is done.
  OutputFile violations;
  std::string writeError;
  if (!out.empty() && !MakeOutputFolder(out)) return 2;
  if (!out.empty() && !violations.Open(out + "/violations.txt", OutputFile::Mode::kWhole)) {
    std::fprintf(stderr, "%s\n", violations.error().c_str());
    return 2;
  }
  fixture::TempDir data;
  fixture::SweepFigures total;
  std::map<std::string, fixture::SweepFigures> byKind;
  int exitCode = 0;
  for (const std::string& file : files) {
    fixture::SweepSample sample(file, data.path());
    if (!sample.ok()) {
      std::fprintf(stderr, "%s: the undamaged file could not be read and saved\n", file.c_str());
      exitCode = 2;
      continue;
    }
    const std::vector<Damage> list = sample.Copies(kinds, seed, copies);
    fixture::SweepFigures figures;
    const std::string group = sample.carriesChecksums() ? " (files with checksums)" : " (files without checksums)";
    const auto t0 = std::chrono::steady_clock::now();
    int written = 0;
    fixture::RunSweep(
        sample, list, processes, hang,
        [&](const Damage& d, const fixture::CopyVerdict& v, double seconds) {
          figures.Add(v, seconds);
          byKind[d.kind + group].Add(v, seconds);
          byKind["all" + group].Add(v, seconds);
          if (!v.Violates() && !(all && (!v.alteredInPlace.empty() || (v.succeeded && v.Changed())))) return;
          const std::string line = sample.name() + " | " + fixture::DamageText(d) + " | " +
                                   (v.succeeded ? "success" : "incomplete") + " | " + v.Text();
          std::printf("%s\n", line.c_str());
          if (!violations.is_open() || !v.Violates()) return;
          const std::string copy = out + "/" + sample.name() + "-" + std::to_string(++written) + ".mdf";
          if (!WriteWholeFile(copy, fixture::ApplyEdits(sample.bytes(), d.edits), &writeError) ||
              !violations.Write(copy + " | " + line + "\n") || !violations.Flush()) {
            if (violations.failed()) writeError = violations.error();
            violations.Discard();
          }
        });
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: %s\n", sample.name().c_str(), figures.Text().c_str());
    std::fflush(stdout);
    total.Merge(figures);
  }
  for (auto& [kind, figures] : byKind) {
    figures.seconds = figures.saveSeconds;  // the copies' own time, summed
    std::printf("%s: %s\n", kind.c_str(), figures.Text().c_str());
  }
  std::printf("all: %s (%d processes)\n", total.Text().c_str(), processes);
  if (exitCode == 0 && total.violating > 0) exitCode = 1;
  if (!violations.Close() && writeError.empty()) writeError = violations.error();
  if (!writeError.empty()) {
    std::fprintf(stderr, "%s\n", writeError.c_str());
    return 2;
  }
  return exitCode;
}

MQ_BENCH_COMMAND("damage-sweep",
                 "FILE... [--seed S] [--copies N] [--kinds zero-page,owner-byte,type-byte,type-2,slots-0,"
                 "slots-large,cut,map-free,map-owner,catalog-page,object-field,storage-field,column-field,"
                 "index-column-field,definition-object-field,index-field,text-field,type-field,reference-field,random,"
                 "stale-image,pfs-bit,data-image]"
                 " [--processes P]"
                 " [--hang SECONDS] [--out DIR] [--all]",
                 "saves damaged copies of each FILE (in memory, as save --record does) and checks each against\n"
                 "the undamaged file's save (rows, columns and the other statements); prints each violating copy with its damage, then the figures of each\n"
                 "file, each kind and all (the kinds over files with page checksums and over the others); exit 1\n"
                 "when a copy violates. Defaults: seed 37, 300 random copies, every kind but stale-image, pfs-bit, data-image and the\n"
                 "definitions' row kinds (definition-object-field ... reference-field), a process a\n"
                 "processor, a copy hangs after 60 s. --out: violations.txt and the violating copies in DIR; --all: also the\n"
                 "copies whose records were altered in place without a line, and those changed that ended in success",
                 Sweep);
MQ_BENCH_COMMAND("damage-apply", "FILE \"EDITS\" OUT",
                 "writes to OUT the copy of FILE the edits describe (as damage-sweep prints them), joined by \";\":\n"
                 "zero P  zero P+OFF:LEN  set P+OFF=HEX  xor P+OFF=HEX  swap P,Q  cut P[+OFF]\n"
                 "(P, Q: page numbers; OFF: a byte offset in the page; LEN: bytes; HEX: the bytes, two digits each)",
                 Apply);

}  // namespace
}  // namespace mq::bench
