// A bare SDL window, the yardstick for the game window's memory and CPU: the same size and
// the same way of drawing (SDL's accelerated renderer, or the window's surface for the
// software back end), clearing and showing N frames at the game's pace, nothing else.
//   varnello-bare-window WxH gpu|software FRAMES
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    int w = 432, h = 768, frames = 1200;
    if (argc < 3 || std::sscanf(argv[1], "%dx%d", &w, &h) != 2) {
        std::fprintf(stderr, "usage: varnello-bare-window WxH gpu|software [FRAMES]\n");
        return 2;
    }
    const bool software = SDL_strcmp(argv[2], "software") == 0;
    if (argc > 3) frames = std::atoi(argv[3]);
    // As the game's software back end does: the window system's own framebuffer.
    if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          w, h, SDL_WINDOW_SHOWN);
    SDL_Renderer* r =
        software
            ? nullptr
            : SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!window || (!software && !r)) {
        std::fprintf(stderr, "no window or renderer: %s\n", SDL_GetError());
        return 1;
    }
    const Uint64 period = SDL_GetPerformanceFrequency() / 60;
    Uint64 next = SDL_GetPerformanceCounter();
    for (int f = 0; f < frames; ++f) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        if (r) {
            SDL_SetRenderDrawColor(r, 25, 25, 25, 255);
            SDL_RenderClear(r);
            SDL_RenderPresent(r);
        } else {
            SDL_Surface* s = SDL_GetWindowSurface(window);
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 25, 25, 25));
            SDL_UpdateWindowSurface(window);
        }
        next += period;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next > now) SDL_Delay(Uint32((next - now) * 1000 / SDL_GetPerformanceFrequency()));
    }
    if (r) SDL_DestroyRenderer(r);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
