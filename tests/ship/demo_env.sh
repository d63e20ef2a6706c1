# Sourced by the shipping tests: how the demo is played headless, with its recorded input, to a
# screenshot. qx_demo_env INPUT SHOT prints the environment (one VAR=value a line) for env(1).
qx_demo_env() {
    printf '%s\n' QX_NO_WAIT=1 QX_SEED=1 "QX_REPLAY=$1" QX_NONINTERACTIVE=1 QX_MAX_STEPS=600 "QX_SCREENSHOT=$2" \
        SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
}
