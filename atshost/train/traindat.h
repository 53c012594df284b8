/* train.dat: the handles, cars, brake, performance and acceleration curves
 * of a train, read by position as the simulator reads them, with what a
 * missing or faulty entry turns into. Accelerations in km/h/s, speeds in
 * km/h, masses in tonnes. */
#pragma once
#include <string>
#include <vector>

#include "check/checker.h"

/* One power notch: a0 at a stand, a1 at v1, falling as 1/v up to v2 and
 * as 1/v^e beyond. */
struct AccelCurve {
    double a0, a1, v1, v2, e;
};

enum { BRAKE_AUTOMATIC_AIR = 2 };

struct TrainDat {
    bool accepted = false;   /* the simulator takes the folder as a train */
    bool version122 = false; /* BVE12x0000: the exponents are converted */
    int handleType = 0;
    int powerNotches = 8, brakeNotches = 8, reduceSteps = 0;
    int brakeType = 0;
    double motorMass = 0.001, trailerMass = 0.001; /* 1 kg each when absent */
    int motorCars = 1, trailerCars = 0;
    bool frontCarIsMotor = true;
    double deceleration = 1; /* service brake */
    double rollingResistance = 0.0025, dragCoefficient = 1.1;
    double servicePressure = 440, emergencyPressure = 440; /* brake cylinder, kPa */
    double carWidth = 2.6, carHeight = 3.6, frontalArea = 0; /* 0: from width and height */
    double delayPowerUp = 0, delayPowerDown = 0;
    int holdBrakeDevice = 0, constSpeedDevice = 0;
    std::vector<AccelCurve> curves; /* P1 first */
    std::vector<Diagnostic> diagnostics;
};

TrainDat ParseTrainDat(const std::string &bytes);

/* The curve's acceleration at a speed. */
double CurveAcceleration(const AccelCurve &curve, double kmh);
/* The multiplier of each motor car's copy of the curve, so that the motor
 * cars together pull the trailers. */
double MotorCarMultiplier(const TrainDat &train);
/* The train's mass in tonnes and its front's area in m². */
double TrainMass(const TrainDat &train);
double FrontalArea(const TrainDat &train);

/* What the simulator tells the plug-in with SetVehicleSpec. */
struct VehicleSpec {
    int brakeNotches, powerNotches, atsNotch, b67Notch, cars;
};
VehicleSpec VehicleSpecOf(const TrainDat &train);
