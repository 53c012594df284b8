/* The fixed drive without measurement of its own, for counting instructions
 * under callgrind: atsdrive TRAIN RUNS [PAUSES]. TRAIN is one of the example
 * trains with every device on, or "default" for no configuration file; RUNS
 * runs from stop to stop of 6000 frames; PAUSES frames 10 s apart after
 * them. */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drive.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s emu|diesel|steam|default RUNS [PAUSES]\n", argv[0]);
        return 2;
    }
    const std::string train = argv[1];
    std::string config = train == "default" ? "" : TrainConfig(train);
    int runs = atoi(argv[2]);
    int pauses = argc > 3 ? atoi(argv[3]) : 0;
    Drive drive;
    StartDrive(&drive, config);
    for (int frame = 0; frame < runs * 6000; frame++)
        DriveStep(&drive);
    for (int pause = 0; pause < pauses; pause++)
        DrivePause(&drive, 10000);
    printf("frames %d, location %.0f m\n", drive.frame + pauses, drive.location);
    StopDrive(&drive);
    return 0;
}
