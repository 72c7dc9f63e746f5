/* The image decoder compiled from Debian's header into each libFuzzer program, so that
   the sanitizers and coverage see inside it. Its functions take precedence over those of
   the shared library the engine links; the ordinary build uses that library alone. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
