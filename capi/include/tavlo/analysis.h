/* The music analyser for any program that has its PCM already: open an analysis for a rate
 * and a channel count, push interleaved signed 16-bit frames in blocks of any size, finish,
 * and read the descriptors (tempo, cut hints, flash hints, loudness) and the analysis data
 * file's text; the data file is also written when a path is given. The results are the
 * analyser's own, byte for byte the data file `musicanalyse` writes for the same PCM.
 *
 *   tavlo_analysis* a = NULL;
 *   if (tavlo_analysis_open(&a, 44100, 2, NULL, 0) != TAVLO_OK) fail(tavlo_analysis_message(a));
 *   while (more) tavlo_analysis_push(a, block, frames);   -- each result checked
 *   tavlo_analysis_finish(a);
 *   tavlo_analysis_descriptors(a, &d);  or  tavlo_analysis_json(a, &text, &length);
 *   tavlo_analysis_close(a);
 *
 * Threads: a handle is used by one thread at a time (calls on one handle must not overlap;
 * it may move from thread to thread between calls). Any number of handles may be used at
 * once, each on its own thread; they share the analyser module, loaded once per process.
 * No C++ exception leaves any of these functions; none calls exit or abort.
 *
 * The library finds the analyser module as the other hosts do: beside itself, then where an
 * installation puts it (<libdir>/tavlo/), then the filter registry.
 */
#ifndef TAVLO_ANALYSIS_H
#define TAVLO_ANALYSIS_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define TAVLO_API __attribute__((visibility("default")))
#else
#define TAVLO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Every result of every call is one of these. */
typedef enum tavlo_status {
    TAVLO_OK = 0,
    TAVLO_E_ARGUMENT = 1, /* a null pointer where one is needed, a value out of range */
    TAVLO_E_STATE = 2,    /* the call does not fit the analysis's state (see each call) */
    TAVLO_E_MODULE = 3,   /* the analyser module cannot be found or loaded */
    TAVLO_E_OUTPUT = 4,   /* the data file cannot be written */
    TAVLO_E_NO_AUDIO = 5, /* finished without a single frame */
    TAVLO_E_ANALYSIS = 6, /* the analyser failed or stopped */
    TAVLO_E_MEMORY = 7    /* out of memory */
} tavlo_status;

/* One song's analysis: opaque. */
typedef struct tavlo_analysis tavlo_analysis;

/* A descriptor over time: count pairs of a time (seconds from the start of the song) and a
 * value (0 to 1). */
typedef struct tavlo_series {
    size_t count;
    const float* times;
    const float* values;
} tavlo_series;

/* The descriptors, as the data file holds them. The arrays belong to the analysis and live
 * until it is closed. */
typedef struct tavlo_descriptors {
    float tempo; /* beats per minute; 0 for digital silence */
    tavlo_series cut_hints;
    tavlo_series flash_hints;
    tavlo_series loudness;
    int16_t sample_min, sample_max;
    double mean_packet_mean, mean_packet_var;
} tavlo_descriptors;

/* Opens an analysis of PCM at `rate` Hz (1001 to 99999) with `channels` channels (1 or 2),
 * cut into packets of `packet_frames` frames (256 to 1048576; 0 for musicanalyse's 4096).
 * `data_file` (UTF-8 or any bytes but NUL; at most 260 characters) is where the data file is
 * written by tavlo_analysis_finish, whole or not at all; NULL writes none.
 *   TAVLO_OK          *analysis is ready for frames
 *   TAVLO_E_ARGUMENT  analysis is NULL (nothing else happens), or rate, channels or
 *                     packet_frames is out of range
 *   TAVLO_E_MODULE    the analyser module cannot be found or loaded
 *   TAVLO_E_OUTPUT    the data file cannot be written there (a directory, read-only, a name
 *                     too long), judged before any PCM
 *   TAVLO_E_ANALYSIS  the analyser cannot be set up
 *   TAVLO_E_MEMORY    out of memory
 * Whatever the result (analysis NULL aside), *analysis is a handle to close, and on failure
 * tavlo_analysis_message says why; it is NULL only when not even that could be made (then
 * TAVLO_E_MEMORY). */
TAVLO_API tavlo_status tavlo_analysis_open(tavlo_analysis** analysis, int rate, int channels,
                                           const char* data_file, int packet_frames);

/* Hands over `frames` interleaved frames (frames * channels samples); any number, 0 too.
 * Waits while the analyser is behind (a bounded queue, about a second of audio).
 *   TAVLO_OK          taken
 *   TAVLO_E_ARGUMENT  analysis is NULL, or samples is NULL with frames > 0
 *   TAVLO_E_STATE     the analysis was not opened, has failed or is finished
 *   TAVLO_E_ANALYSIS  the analyser stopped on an error: the song cannot be finished
 *   TAVLO_E_MEMORY    out of memory */
TAVLO_API tavlo_status tavlo_analysis_push(tavlo_analysis* analysis, const int16_t* samples,
                                           size_t frames);

/* Ends the song: the analysis runs, the data file is written (when named) and the results
 * are read back. Once only.
 *   TAVLO_OK          the descriptors and the text are ready
 *   TAVLO_E_ARGUMENT  analysis is NULL
 *   TAVLO_E_STATE     the analysis was not opened, has failed or is already finished
 *   TAVLO_E_NO_AUDIO  not a single frame was pushed; nothing is written
 *   TAVLO_E_OUTPUT    the analysis ran but its data file could not be written (nothing is
 *                     left at the path; a file that was there stays as it was)
 *   TAVLO_E_ANALYSIS  the analyser failed
 *   TAVLO_E_MEMORY    out of memory */
TAVLO_API tavlo_status tavlo_analysis_finish(tavlo_analysis* analysis);

/* The descriptors of a finished analysis, into *descriptors.
 *   TAVLO_OK          filled in
 *   TAVLO_E_ARGUMENT  analysis or descriptors is NULL
 *   TAVLO_E_STATE     the analysis has not finished successfully */
TAVLO_API tavlo_status tavlo_analysis_descriptors(const tavlo_analysis* analysis,
                                                  tavlo_descriptors* descriptors);

/* The analysis data file's text (JSON, UTF-8, NUL-terminated; `length` bytes without the
 * NUL), also when no file was written. It belongs to the analysis and lives until it is
 * closed. `length` may be NULL.
 *   TAVLO_OK          *text (and *length) set
 *   TAVLO_E_ARGUMENT  analysis or text is NULL
 *   TAVLO_E_STATE     the analysis has not finished successfully */
TAVLO_API tavlo_status tavlo_analysis_json(const tavlo_analysis* analysis, const char** text,
                                           size_t* length);

/* Why the last call on this analysis failed, in one line of UTF-8 (the empty string after a
 * call that succeeded, and for NULL). It lives until the next call on the analysis. */
TAVLO_API const char* tavlo_analysis_message(const tavlo_analysis* analysis);

/* Ends the analysis and frees it; a song not finished is dropped (no file is written).
 * NULL is ignored. Nothing to report. */
TAVLO_API void tavlo_analysis_close(tavlo_analysis* analysis);

/* The library's version, "MAJOR.MINOR.PATCH"; the soname's number is MAJOR. */
TAVLO_API const char* tavlo_analysis_version(void);

#ifdef __cplusplus
}
#endif

#endif
