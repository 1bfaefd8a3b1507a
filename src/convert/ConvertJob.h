#pragma once

#include <string>
#include <vector>

#include "convert/ConvertInputs.h"
#include "convert/DiscNaming.h"
#include "convert/JobOptions.h"
#include "core/Obj.h"
#include "export/ItemRows.h"
#include "export/JobRunner.h"

namespace core {
class Settings;
}

namespace convert {

// rezevud-convert's job without its terminal: the job runner set up from the stored settings
// and the options, the rows gathered from the inputs (files, folders, list files, track paths,
// drives and disc images) as the pages would list them, and a disc's cover written as
// "Folder.jpg" once the job has put its tracks in one folder.
class ConvertJob {
public:
    // `settings`: the stored choices (format pages, priority, output folder, lookups).
    // `observer`: what shows the job.
    ConvertJob(core::Settings& settings, exporter::JobObserver* observer);

    // Applies the options over the stored settings; the usage error, or empty.
    std::string configure(const ConvertOptions& options);
    // Adds the inputs in order; an input that gives nothing says why on standard error.
    void addInputs(const std::vector<std::string>& arguments);

    exporter::JobRunner& runner() { return runner_; }
    const exporter::ItemRows& rows() const { return rows_; }
    // The rows the job takes (all but the unticked ones).
    int takenRows() const { return rows_.tickedCount(); }

    // Starts the job on the gathered rows; false when it could not start.
    bool start();
    // After the job: the disc's cover beside its tracks, where the job's end says they went.
    void finish();
    // True when every row converted and every input gave rows.
    bool allConverted() const;

private:
    core::Settings& settings_;
    // Told the job's common output folder, where a disc's cover goes.
    msg::Obj opener_;
    exporter::JobRunner runner_;
    ConvertInputs inputs_;
    DiscNaming discs_;
    exporter::ItemRows rows_;
};

}  // namespace convert
