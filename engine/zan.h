/*
 * The boundary between the engine and the window.
 *
 * The engine runs one job per call of ZanFort on the caller's thread and reaches
 * the window only through the five callbacks below, which the window (or a test
 * bridge, or the developer runner) defines.  This is the only engine header the
 * window includes.
 */
#ifndef ZAN_H
#define ZAN_H

#include <stdint.h>

#ifdef __cplusplus
#include <atomic>
typedef std::atomic<int32_t> zan_atomic_int32;
extern "C" {
#else
#include <stdatomic.h>
typedef _Atomic int32_t zan_atomic_int32;
#endif

/* Abort flag shared by the engine, its worker threads and the window:
 * 0 = the job may run, non-zero = unwind at the next test. */
extern zan_atomic_int32 return_all;

/* Window preference "EPRZeeman" (0 or 1), written before the engine thread starts. */
extern zan_atomic_int32 epr_do_zeeman;

/* Dimension of the matrix the engine is diagonalising now (the largest when
 * several threads diagonalise at once), 0 when it is in no diagonalisation
 * that takes noticeable time.  Such a call cannot be interrupted: a stop waits
 * for its end.  Written by the engine, read by the window. */
extern zan_atomic_int32 zan_diag_dimension;

/* What a line handed to send_text is, so that the window can find the parts of
 * the run log that the user must see.  The engine sets it on the sending thread
 * for the length of the send_text call, where the receiver reads it; it is
 * ZAN_TEXT_PLAIN at any other time. */
enum {
  ZAN_TEXT_PLAIN = 0,
  ZAN_TEXT_ERROR = 1,  /* the first line of the report of the error that ends the job */
  ZAN_TEXT_WARNING = 2 /* the first line of a warning: something was ignored or not
                          done, and the job goes on */
};
#ifdef __cplusplus
extern thread_local int32_t zan_text_kind;
#else
extern _Thread_local int32_t zan_text_kind;
#endif

/* Removes the job lock file and every temporary file the engine still holds,
 * for a process that ends at once while the engine thread is still inside a
 * computation it cannot leave: nothing of that run is written.  Any thread. */
void zan_release_job_files(void);

/* Runs one whole job.  workdir and jobname are the file system's own bytes (not
 * terminated); their lengths are passed by pointer.  gui is handed back to the
 * callbacks unchanged.  The caller clears return_all before the call. */
void ZanFort(const char *workdir, const int64_t *workdir_len,
             const char *jobname, const int64_t *jobname_len, void *gui);

/* What the engine reads of the text of an input file (the file's bytes, length
 * bytes, not terminated) as the job's mode, its observable letters and the end
 * of its input, read as a run reads the file, without running the job: the
 * window lays out the plots and the report of a run by them.  Any thread; it
 * touches no job state.
 *   mode:    the mode the job runs in, the first three characters of the mode
 *            word ("sim" when no opmode line is read), zero-terminated;
 *   letters: the observable letters ("l" when no opmode line is read),
 *            zero-terminated, cut to letters_size - 1 bytes (letters_size > 0);
 *            the text's length plus one always holds them all;
 *   end:     the bytes up to the end of the ****End line, its line end left
 *            out, or length when the text has no ****End line.
 * Returns the length of the letters in bytes. */
int64_t zan_read_job(const char *text, int64_t length, char mode[4], char *letters,
                     int64_t letters_size, int64_t *end);

/* One line of run log text (UTF-8, length bytes, not terminated). */
void send_text(const char *chars, int length, void *gui);
/* A 7-character data key (no terminator), a count and one value. */
void send_plot_data(const char *key, int n, double value);
/* A 4-character signal key; waits until the window has drawn the plot. */
void send_plot_signal(const char *key, void *gui);
/* Progress percentage 0..100; may be called from any engine thread. */
void send_progress(int percent, void *gui);
/* The states report <job>_states.res has been written and closed. */
void send_states_signal(void *gui);

#ifdef __cplusplus
}
#endif

#endif /* ZAN_H */
