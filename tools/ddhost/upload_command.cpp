/*
 * Reads the device's whole configuration into a dataset and writes it to a file or to standard
 * output. uploadCommand checks the output path, opens the device in a prepared session and runs
 * refhost::upload, drawing progress only on a terminal. It then builds the dataset and writes it
 * only if it parses back as a later read would. The summary, in text or JSON, goes to whichever
 * stream the dataset does not use.
 */
#include "tools/ddhost/upload_command.hpp"

#include <chrono>
#include <cmath>
#include <functional>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

#include "config/dataset.hpp"
#include "config/upload.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/output_file.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;
using Seconds = std::chrono::duration<double>;

// Milliseconds are as fine as a person or a script needs.
double rounded(double seconds) { return std::round(seconds * 1000) / 1000; }

// The bar is 30 characters wide and filled in proportion: 10 of 20 done fills 15. Nothing to do
// gives an empty bar instead of a division by zero, and the leading carriage return redraws the
// same line.
void drawProgress(std::ostream& progress, const refhost::UploadProgress& state, long transactions, double seconds) {
    constexpr std::size_t width = 30;
    const auto filled = state.toDo == 0 ? std::size_t{0} : width * state.done / state.toDo;
    progress << "\r[" << std::string(filled, '#') << std::string(width - filled, '-') << "] " << state.done << "/"
             << state.toDo << " variables, " << transactions << " transactions, " << std::fixed << std::setprecision(1)
             << seconds << " s" << std::defaultfloat << std::flush;
}

}  // namespace

CLI::App* addUploadCommand(CLI::App& app, UploadOptions& options) {
    auto* upload = app.add_subcommand("upload", "read the device's whole configuration into a dataset file");
    addDeviceOptions(*upload, options.link, options.address);
    upload->add_option("-o,--output", options.file, "the dataset file to write (-: standard output)")
        ->capture_default_str();
    upload->add_flag("--json", options.json, "print the summary as JSON (format 1)");
    return upload;
}

void uploadCommand(const refhost::Component& component, const UploadOptions& options, std::ostream& out,
                   std::ostream& progress, bool terminal) {
    const bool toStandardOutput = options.file == "-";
    // A path that can take no file is refused before the upload, which takes long on a modem line.
    if (!toStandardOutput) {
        // outputTarget is called only for its check; its result is discarded.
        static_cast<void>(refhost::outputTarget(options.file));
    }
    refhost::Session session(component);
    prepare(session);
    // Link messages during opening go to progress, which keeps out free for the dataset when it
    // goes to standard output.
    OpenedDevice opened(options.link, options.address, component, session, progress);
    auto& device = opened.device();
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return Seconds(std::chrono::steady_clock::now() - start).count(); };
    // Left empty off a terminal; on a terminal, each call draws the device's running transaction
    // count and the time since start.
    std::function<void(const refhost::UploadProgress&)> show;
    if (terminal) {
        show = [&](const refhost::UploadProgress& state) {
            drawProgress(progress, state, device.counts().transactions, elapsed());
        };
    }
    const auto result = refhost::upload(component, session, device, show);
    if (terminal) {
        // Ends the bar's line, so the summary starts on a line of its own.
        progress << "\n";
    }

    const auto dataset = refhost::uploadedDataset(component, session, device.identity(), result);
    // A backup that download, diff or menu would refuse must not replace one they read.
    try {
        // The dataset is turned into JSON and parsed back; only a BadInput becomes the refusal,
        // and other errors pass through unchanged.
        static_cast<void>(refhost::datasetFrom(refhost::datasetJson(dataset), options.file, session));
    } catch (const refhost::BadInput& error) {
        throw std::runtime_error(std::string("the upload is not written, since it would not read back: ") +
                                 error.what());
    }
    // With "-", the dataset JSON goes to out with an indent of 2; otherwise writeDataset writes
    // the named file.
    if (toStandardOutput) {
        out << refhost::datasetJson(dataset).dump(2) << "\n";
    } else {
        refhost::writeDataset(options.file, dataset);
    }
    // The summary goes beside the dataset, not into it.
    auto& summary = toStandardOutput ? progress : out;

    // Counts and time are taken after the write, so seconds includes the read-back check and the
    // writing.
    const auto& counts = device.counts();
    const auto seconds = elapsed();
    // not_read maps each unread variable to its reason; times are rounded to milliseconds, so
    // 12.34567 s becomes 12.346.
    if (options.json) {
        summary << json{{"format", 1},
                        {"device", opened.url()},
                        {"file", options.file},
                        {"variables", result.values.size()},
                        {"not_read", result.whyNotRead},
                        {"transactions", counts.transactions},
                        {"retries", counts.retries},
                        {"request_bytes", counts.requestBytes},
                        {"reply_bytes", counts.replyBytes},
                        {"wire_seconds", rounded(refhost::wireSeconds(counts))},
                        {"seconds", rounded(seconds)}}
                       .dump(2)
                << "\n";
        return;
    }
    summary << options.file << ": " << result.values.size() << " variables read\n";
    // Names follow the order of notRead; whyNotRead.at throws std::out_of_range for a name that
    // has no reason.
    for (const auto& name : result.notRead) {
        summary << "not in the dataset: " << name << ", " << result.whyNotRead.at(name) << "\n";
    }
    summary << "transactions: " << counts.transactions << " (" << counts.retries << " retries), " << counts.requestBytes
            << " request bytes, " << counts.replyBytes << " reply bytes\n"
            << "wire time at 1200 bit/s: " << rounded(refhost::wireSeconds(counts)) << " s; took " << rounded(seconds)
            << " s\n";
}

}  // namespace ddhost
