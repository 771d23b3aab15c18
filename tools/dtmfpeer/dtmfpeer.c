/* The DTMF peer: SpanDSP's receiver over raw 8000 Hz mono signed 16-bit samples (as
 * "sox IN -t raw -r 8000 -c 1 -b 16 -e signed-integer OUT" writes them). Prints the keys
 * it finds on one line; with -t, also the seconds the receiver took on a second line.
 *
 *   dtmfpeer [-t] RAW_FILE
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <spandsp.h>

static char keys[65536];
static size_t count;

static void got_keys(void *user_data, const char *digits, int len) {
  (void)user_data;
  for (int i = 0; i < len && count + 1 < sizeof keys; ++i) keys[count++] = digits[i];
}

int main(int argc, char **argv) {
  int timed = argc > 2 && strcmp(argv[1], "-t") == 0;
  const char *name = argv[argc - 1];
  if (argc < 2) {
    fprintf(stderr, "usage: dtmfpeer [-t] RAW_FILE\n");
    return 2;
  }
  FILE *f = fopen(name, "rb");
  if (!f) {
    perror(name);
    return 1;
  }
  fseek(f, 0, SEEK_END);
  long bytes = ftell(f);
  fseek(f, 0, SEEK_SET);
  int16_t *samples = malloc((size_t)bytes + 2);
  size_t n = fread(samples, 2, (size_t)bytes / 2, f);
  fclose(f);
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  dtmf_rx_state_t *rx = dtmf_rx_init(NULL, got_keys, NULL);
  for (size_t i = 0; i < n; i += 160) dtmf_rx(rx, samples + i, (int)(n - i < 160 ? n - i : 160));
  /* Silence lets a key still sounding at the end be reported. */
  int16_t quiet[160] = {0};
  for (int i = 0; i < 10; ++i) dtmf_rx(rx, quiet, 160);
  clock_gettime(CLOCK_MONOTONIC, &b);
  dtmf_rx_free(rx);
  free(samples);
  keys[count] = '\0';
  printf("%s\n", keys);
  if (timed) printf("%.6f\n", (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) / 1e9);
  return 0;
}
