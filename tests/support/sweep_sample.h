// The undamaged file of the damage sweep (damage_sweep.h) and the damaged copies made of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/damage_edits.h"
#include "tests/support/sweep_save.h"

namespace mq::fixture {

// The undamaged file: its bytes, its save, and which table owns each page.
class SweepSample {
 public:
  // Reads and saves the sample at path; ok() is false when it cannot be read.
  SweepSample(const std::string& path, const std::string& dataFolder);
  ~SweepSample();
  bool ok() const;
  const std::string& path() const;
  const std::string& name() const;  // the file name
  const std::string& bytes() const;
  const FileSave& save() const;
  // Whether most of its allocated pages carry a page checksum (bit 0x200 of the header's
  // flag word): a file written under page verification CHECKSUM, not one of 7.0/2000 or
  // under torn-page detection.
  bool carriesChecksums() const;

  // The damaged copies of the kinds asked for; random ones from seed, randomCopies of them.
  std::vector<Damage> Copies(const std::vector<std::string>& kinds, uint64_t seed, int randomCopies) const;

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mq::fixture
