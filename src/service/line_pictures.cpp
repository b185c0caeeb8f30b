// A line's picture checks: on the line's thread, as its scheduler chooses them or a request asks.
#include "capture/frame_image.h"
#include "service/line_worker.h"
#include "session/camera_reply.h"
#include "session/frame_rows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>

namespace nocta {

// Addresses already in pictures_ are skipped, so calling this again cannot put stored pictures
// over newer results held in memory.
void LineWorker::loadPictures() {
    for (const std::uint8_t a : cameras_) {
        if (!pictures_.contains(a)) {
            pictures_[a] = store_.load(a);
            publishPicture(a);
        }
    }
}

// Copies what the worker knows of a camera's picture to the board, where the HTTP routes read it;
// a change to pictures_ shows there only after this call. The whole status is read, altered and
// put back, so its other fields keep their values.
void LineWorker::publishPicture(int address) {
    const CameraPictures& p = pictures_[address];
    auto status = board_.camera(config_.name, address);
    if (!status) {
        return;
    }
    // With nothing known, the board holds no picture at all, rather than one full of zeros.
    if (!p.report && !p.baseline && !p.last) {
        status->picture.reset();
    } else {
        // Starts from the picture already published, so a report or PNG that p does not hold now
        // stays as it was.
        PictureStatus picture = status->picture.value_or(PictureStatus{});
        picture.checkedMs = p.checkedMs;
        if (p.report) {
            picture.report = *p.report;
            picture.rows = p.report->measures.area.height();
        }
        picture.runs = p.runs;
        picture.baseline = p.baseline.has_value();
        if (p.last) {
            picture.png = PictureStore::png(*p.last);
        }
        status->picture = picture;
    }
    board_.setCamera(*status);
}

// The scheduler's way into a check. It takes an index into cameras_, not an address, and each way
// out calls scheduler_.checked, so a camera that was put off or refused is accounted for too.
void LineWorker::runCheck(std::size_t camera) {
    const auto now = Clock::now();
    // A share client at work keeps the line; a check waits until it has been quiet for a while.
    if (share_ && share_->clientActiveWithin(now, kLongJobHold)) {
        scheduler_.checked(camera, now, now + kLongJobHold);
        return;
    }
    const auto length = expected(JobKind::Picture, cameras_[camera]);
    // An estimate equal to the limit still passes: with FrameMaxSeconds=60, 60 s runs and 61 s
    // does not. The message is said once for the whole line, not once for each camera.
    if (length > std::chrono::seconds(config_.frameMaxSeconds)) {
        if (!saidCheckTooLong_) {
            saidCheckTooLong_ = true;
            say(QStringLiteral("a picture check of %1 rows takes about %2 s at %3 baud, over "
                               "FrameMaxSeconds=%4: no checks on this line (fewer PictureRows, or "
                               "a higher FrameMaxSeconds)")
                    .arg(config_.pictureRows)
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(length).count())
                    .arg(speed_.load())
                    .arg(config_.frameMaxSeconds));
        }
        scheduler_.checked(camera, now);
        return;
    }
    shareExchangeStarts();
    scheduler_.started(JobKind::Picture, length, now);
    setBusy(QStringLiteral("frame"));
    checkPicture(cameras_[camera]);
    setBusy({});
    const auto end = Clock::now();
    scheduler_.finished(JobKind::Picture, end - now, end);
    // The check is booked at its start time, while finished() above gets its real length and end.
    scheduler_.checked(camera, now);
    shareExchangeDone();
}

// Reads the settings, downloads the rows, judges them, then keeps and publishes the result.
// pictures_ is changed only once all rows are in, so a check that fails leaves the former frame,
// report and counts alone.
ApiAnswer LineWorker::checkPicture(int address) {
    if (!lineOpen()) {
        return errorAnswer(503, QStringLiteral("line %1 is not open").arg(config_.name));
    }
    const auto start = Clock::now();
    // Has to come first: the download needs the position from this readback, and the frame is kept
    // with these settings as its profile.
    const auto settings = readback(address, "poll");
    if (!settings) {
        countTransaction("picture", "silent");
        return errorAnswer(
            504,
            QStringLiteral("camera %1 on line %2 does not answer").arg(address).arg(config_.name));
    }
    QImage image = makeGreyFrame();
    DownloadHooks hooks;
    hooks.pump = [] { QCoreApplication::processEvents(); };
    // Asked during the download; a yes ends it as Stopped, which becomes the busy answer below.
    hooks.stopRequested = [this] { return stopping() || shareClientWaiting(); };
    const int rows = config_.pictureRows;
    const DownloadOutcome outcome = downloadRows(
        *session_, rows, [this, address] { return addressing(address); },
        [&settings] { return settings->fields.position; }, hooks, image);
    checkPort();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Counted before the outcome is looked at, so a download cut short adds its line time too,
    // readback included.
    board_.updateLine(config_.name, [seconds](LineStatus& l) { l.pictureLineSeconds += seconds; });
    // The count of blocks decides, not how the download ended: a stop that comes when all blocks
    // are in still gives a full check.
    if (outcome.blocks < blocksForRows(rows)) {
        const char* result = outcome.end == DownloadEnd::Closed    ? "port_closed"
                             : outcome.end == DownloadEnd::Stopped ? "stopped"
                                                                   : "silent";
        countTransaction("picture", result);
        if (outcome.end == DownloadEnd::Stopped) {
            return busyAnswer(QStringLiteral("the picture check of camera %1 gave way to a share "
                                             "client or the service's stop")
                                  .arg(address),
                              static_cast<int>(kLongJobHold.count()));
        }
        return errorAnswer(504, QStringLiteral("camera %1 on line %2 sent %3 of the %4 rows of "
                                               "its picture")
                                    .arg(address)
                                    .arg(config_.name)
                                    .arg(outcome.blocks * kBlockRows)
                                    .arg(rows));
    }
    countTransaction("picture", "ok");
    CameraPictures& p = pictures_[address];
    PictureCheck check;
    check.frame =
        PictureFrame{image.copy(0, 0, kFrameWidth, rows), rows, profileFromReadback(*settings)};
    // The former frame must be taken here, before p.last is replaced below, or the picture would
    // be compared with itself.
    check.baseline = p.baseline;
    check.previous = p.last;
    check.thresholds = config_.thresholds;
    const PictureReport report = judgePicture(check);
    const QString before = p.report ? p.report->problemWords() : QString();
    for (const ProblemInfo& info : problemTable()) {
        // Counts checks in a row with the problem: present in three checks gives 1, 2, 3, and the
        // first check without it gives 0.
        p.runs[info.problem] = report.has(info.problem) ? p.runs[info.problem] + 1 : 0;
    }
    p.last = check.frame;
    p.report = report;
    p.checkedMs = QDateTime::currentMSecsSinceEpoch();
    // Said only when the words change; a first check without problems compares empty with empty
    // and says nothing.
    if (report.problemWords() != before) {
        say(report.problems.empty()
                ? QStringLiteral("camera %1's picture is clear again").arg(address)
                : QStringLiteral("camera %1's picture: %2")
                      .arg(address)
                      .arg(report.problemWords()));
    }
    store_.keepCheck(address, p.last.value(), p.checkedMs);
    publishPicture(address);
    return jsonAnswer(pictureStatusJson(cameraStatus(address).value_or(CameraStatus{})));
}

// Uses the last check when there is one, so it takes line time only without a frame or its report.
// If the check it then runs fails, that answer is passed on and the baseline stays as it was.
ApiAnswer LineWorker::setBaseline(int address) {
    CameraPictures& p = pictures_[address];
    if (!p.last || !p.report) {
        const ApiAnswer checked = checkPicture(address);
        if (checked.status != 200) {
            return checked;
        }
    }
    p.baseline = p.last;
    store_.keepBaseline(address, *p.baseline);
    publishPicture(address);
    say(QStringLiteral("camera %1's picture baseline set from its check of %2")
            .arg(address)
            .arg(QDateTime::fromMSecsSinceEpoch(p.checkedMs, Qt::UTC).toString(Qt::ISODate)));
    return jsonAnswer(pictureStatusJson(cameraStatus(address).value_or(CameraStatus{})));
}

// Works without a baseline too: the answer then has "removed" false. The last report stays as it
// was judged until the next check.
ApiAnswer LineWorker::removeBaseline(int address) {
    CameraPictures& p = pictures_[address];
    const bool had = p.baseline.has_value();
    p.baseline.reset();
    store_.removeBaseline(address);
    publishPicture(address);
    if (had) {
        say(QStringLiteral("camera %1's picture baseline removed").arg(address));
    }
    return jsonAnswer(QJsonObject{{QStringLiteral("line"), config_.name},
                                  {QStringLiteral("address"), address},
                                  {QStringLiteral("baseline"), false},
                                  {QStringLiteral("removed"), had}});
}

}  // namespace nocta
