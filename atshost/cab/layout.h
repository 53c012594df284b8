/* What the cab page draws, read from the train folder as the simulator
 * reads it: panel2.cfg's background and elements with every key the page
 * needs, each subject resolved to a plug-in element or a desk subject, and
 * the files sound.cfg plays for the plug-in's sound indices. */
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

/* A subject as the simulator reads it: "ats14d2" is element 14, digit 2;
 * "kmph" a desk subject; anything it does not know reads "true". */
struct CabSubject {
    std::optional<int64_t> index; /* the plug-in's panel element; 256 and beyond kept, they read 0 */
    std::string host;             /* the desk subject, when index is empty */
    std::optional<int> digit;     /* the dK suffix */
};
CabSubject ReadCabSubject(const std::string &text);

/* "x, y" of panel2.cfg, in pixels of the panel or of the element's picture. */
struct CabPair {
    double x = 0, y = 0;
};

struct CabElement {
    std::string type; /* "PilotLamp", "Needle", "DigitalNumber", "DigitalGauge", "LinearGauge" */
    int line = 0;
    std::string subject; /* as written ("true" when the section has none) */
    CabSubject reads;
    CabPair location;
    int layer = 0;
    std::string image, nightImage; /* files relative to the folder, '/' separated; "" when missing */
    std::string transparent = "#0000FF";
    std::optional<CabPair> origin; /* Needle: the pivot in the picture; none: its centre */
    double initialAngle = -120, lastAngle = 120, minimum = 0, maximum = 1000; /* degrees as written */
    double interval = 0, radius = 0, step = 0, width = 0;
    std::string color = "#FFFFFF";
    CabPair direction{1, 0};
    bool backstop = false;
};

struct CabLayout {
    std::string kind = "none"; /* "2d": a panel2.cfg; "3d": animated objects only */
    std::string file;          /* the panel file read, relative */
    double resolution = 1024, left = 0, right = 1024, top = 0, bottom = 1024;
    std::string image, nightImage, transparent = "#0000FF";
    std::optional<CabPair> center, origin; /* none when [This] does not give them */
    std::vector<CabElement> elements; /* in the file's order */
    std::vector<int64_t> plugin;      /* "3d": the elements its objects read, sorted, each once */
    std::map<int64_t, std::string> sounds; /* sound index -> file, relative, '/' separated */
};

/* The folder's cab and sounds. A file named that does not exist, or that
 * lies outside the folder (the page is served the folder's files alone),
 * is left "". */
CabLayout ReadCabLayout(const std::string &folder);

/* As the page's protocol gives it (docs/cab.md), file names as URLs under
 * urlPrefix ("/train/"), each part percent-encoded. */
nlohmann::json CabLayoutJson(const CabLayout &layout, const std::string &urlPrefix);
/* The page's sounds: {"INDEX": URL}. */
nlohmann::json CabSoundsJson(const CabLayout &layout, const std::string &urlPrefix);
/* Every file the page may ask for, relative, sorted, each once: the server
 * serves these alone. */
std::vector<std::string> CabLayoutFiles(const CabLayout &layout);
