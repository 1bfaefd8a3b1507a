#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace exporter {

// The job dialog's priority list: 0 "Very low", 1 "Low", 2 "Medium", 3 "High".
enum PriorityIndex { kVeryLow = 0, kLow = 1, kMedium = 2, kHigh = 3 };

const std::vector<std::string>& priorityNames();

// The entry that begins with the stored "exportPriority" text; "High" for an empty text and
// for a text that begins no entry.
int priorityIndexOf(const std::string& stored);

// Parallel workers for a priority and a queue length: 1, 1, 2, 4, never more than the items,
// at least one.
int workerCount(int priority, std::size_t items);

// Codec threads of each engine: the priority index, at least 1. Only pictures take them: the
// engine decodes audio on the worker's own thread, the workers keeping the cores busy.
int engineThreadCount(int priority);

// Runs the calling worker thread at idle scheduling ("Very low") or normally. Per thread: the
// rest of the process stays normal, and the workers end with their job, so nothing needs the
// privilege to climb back. False when the system refused.
bool applyThreadPriority(int priority);

}  // namespace exporter
