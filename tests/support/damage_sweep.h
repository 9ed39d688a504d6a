// The damage sweep: damaged copies of a data file, each saved in memory as `mdfbench save
// COPY --record DIR` saves a file, and judged against the save of the undamaged file by
// one rule. Every table saves all its rows, or a "Damaged data skipped" line names it and
// the save ends incomplete; and no row is saved that the undamaged file does not hold,
// beyond the damaged records themselves.
//
// damage_edits.h: the damages and their edits; sweep_save.h: one save in memory and the
// statements it sent; sweep_sample.h: the undamaged file and its damaged copies;
// sweep_judge.h: the rule; sweep_run.h: the worker processes and the figures.
#pragma once

#include "tests/support/damage_edits.h"
#include "tests/support/sweep_judge.h"
#include "tests/support/sweep_run.h"
#include "tests/support/sweep_sample.h"
#include "tests/support/sweep_save.h"
