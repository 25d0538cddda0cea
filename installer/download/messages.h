#pragma once
// Texts of the download that other code and the interface match on. Never reword them.
#include <string_view>

#include "installer/run/run_error.h"

namespace zr::download::msg {

inline constexpr std::string_view kCancelled = run::kCancelledText;
inline constexpr std::string_view kCacheUnavailable = "Application cache directory unavailable";
inline constexpr std::string_view kCheckpointNoParent = "Checkpoint path has no parent directory";
inline constexpr std::string_view kHtmlVersionFile = "Couldn't read version file. Check the link.";

// Step 2.
inline constexpr std::string_view kStepName = "Download Archive";
inline constexpr std::string_view kSkipping = "Skipping step 2: Download Archive (user requested)";
inline constexpr std::string_view kCopiedLocal = "Copied local archive to {}";
inline constexpr std::string_view kArchiveReady = "Archive ready.";
inline constexpr std::string_view kNoSource = "No modpack URL configured and no local archive selected.";
inline constexpr std::string_view kUnknownFailure = "Unknown download failure";
inline constexpr std::string_view kDownloadingFrom = "Downloading archive from {} .";
inline constexpr std::string_view kNoSpace = "Not enough free disk space for download/extract.";
// The same, naming the folder whose disk is short: the failure the step ends with.
inline constexpr std::string_view kNoSpaceIn = "Not enough free disk space for download/extract in {}.";
inline constexpr std::string_view kInflatesWithoutBound =
    "Invalid archive payload: the source's compressed answer inflates far beyond any archive.";
inline constexpr std::string_view kBodyTooLong =
    "Invalid archive payload: the source sent more than the {} bytes of the archive.";
inline constexpr std::string_view kTransferFolderBusy =
    "Another copy of the setup is downloading this archive; this run downloads it on its own.";
inline constexpr std::string_view kCachedComplete = "Cached download is complete; validating payload.";
inline constexpr std::string_view kResumingFrom = "Resuming cached download from byte {}.";
inline constexpr std::string_view kResumingStatus = "Resuming cached download...";
inline constexpr std::string_view kUsingSegmented = "Using accelerated segmented download.";
inline constexpr std::string_view kSegmentedUnavailable =
    "Accelerated download unavailable ({}). Falling back to standard mode.";
inline constexpr std::string_view kInvalidResumeRange =
    "Download source returned an invalid resume range; restarting the payload safely.";
inline constexpr std::string_view kIgnoredResumeRange =
    "Download source ignored the resume range; restarting the payload safely.";
inline constexpr std::string_view kRetrying = "Download interrupted. Retrying source (attempt {}/{}).";
inline constexpr std::string_view kReconnecting = "Reconnecting to download source...";
inline constexpr std::string_view kDownloadingStatus = "Downloading archive...";
inline constexpr std::string_view kUrlFailed = "Download from {} failed: {}";
inline constexpr std::string_view kDownloadedTo = "Downloaded archive to {}";
inline constexpr std::string_view kDownloadComplete = "Download complete.";
inline constexpr std::string_view kAllFailed = "Failed to download archive: {}";
inline constexpr std::string_view kRequestFailed = "HTTP request failed: {}";
inline constexpr std::string_view kInsecureRedirect =
    "The download source redirected from https to plain http; refused, since the archive must arrive over an "
    "encrypted connection.";
inline constexpr std::string_view kHttpStatus = "HTTP {}";
inline constexpr std::string_view kOpenArchiveFailed = "Failed to open downloaded archive: {}";
inline constexpr std::string_view kInvalidPayload = "Invalid archive payload: {}";
inline constexpr std::string_view kEmptyPayload = "Invalid archive payload: archive is empty";
inline constexpr std::string_view kMoveFailed = "Failed to move downloaded file into place: {}";
inline constexpr std::string_view kEndedEarly = "Download ended early: {} of {} bytes received.";
inline constexpr std::string_view kMoveCachedFailed = "Failed to move cached file into place: {}";

// Segmented mode.
inline constexpr std::string_view kWorkerDisconnected = "Download worker disconnected unexpectedly.";
inline constexpr std::string_view kRangeUnsupported = "Range requests unsupported (HTTP {}).";
inline constexpr std::string_view kCreatePartFailed = "Failed to create part file: {}";
inline constexpr std::string_view kReadFailed = "Read failed: {}";
inline constexpr std::string_view kWriteFailed = "Write failed: {}";
inline constexpr std::string_view kFlushFailed = "Flush failed: {}";
inline constexpr std::string_view kSourceChanged = "Download source changed during the segmented download.";

}  // namespace zr::download::msg
