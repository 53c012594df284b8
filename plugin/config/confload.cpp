/* Configuration file reader and settings table. */
#include "confload.h"

#include <cstring>
#include <new>

#include "../host/platform.h"

#define CONFIG_KEY_TEXT(name, dflt, list, form) #name "=",
const char commands[CONFIG_KEY_COUNT][CONFIG_KEY_TEXT_SIZE] = {
    CONFIG_KEY_TABLE(CONFIG_KEY_TEXT)};
#undef CONFIG_KEY_TEXT

#define CONFIG_KEY_DEFAULT(name, dflt, list, form) dflt,
const int32_t configDefaults[CONFIG_KEY_COUNT] = {CONFIG_KEY_TABLE(CONFIG_KEY_DEFAULT)};
#undef CONFIG_KEY_DEFAULT

#define CONFIG_KEY_LIST(name, dflt, list, form) list,
const bool configIsList[CONFIG_KEY_COUNT] = {CONFIG_KEY_TABLE(CONFIG_KEY_LIST)};
#undef CONFIG_KEY_LIST

#define CONFIG_KEY_FORM(name, dflt, list, form) form,
const char *const configForms[CONFIG_KEY_COUNT] = {CONFIG_KEY_TABLE(CONFIG_KEY_FORM)};
#undef CONFIG_KEY_FORM

ConfigValue gOpts[CONFIG_KEY_COUNT];

static bool pointersNullified = false;
static uint32_t stdio_imitation_temp;

enum {
    PATH_BUFFER_SIZE = 273,
    LINE_BUFFER_SIZE = 1024,
    LINE_READ_SIZE = 1023,
    END_OF_FILE = 256,
};

/* Each value of a line but the last ends at a comma. */
static_assert(int{CONFIG_LIST_CAPACITY} >= int{LINE_READ_SIZE}, "a list of one line must fit a ConfigList");

static const char LIBRARY_NAME[] = "Varn_Zad1.dll";

static void FreeList(ConfigValue *entry)
{
    ConfigValue *node = entry->next;
    while (node) {
        ConfigValue *following = node->next;
        delete node;
        node = following;
    }
    entry->next = nullptr;
}

void ScrapConfig()
{
    if (!pointersNullified)
        return;
    for (ConfigValue &entry : gOpts)
        FreeList(&entry);
}

void SetDefaults()
{
    for (int key = 0; key < CONFIG_KEY_COUNT; key++) {
        gOpts[key].next = nullptr;
        gOpts[key].value = configDefaults[key];
    }
    pointersNullified = true;
}

int32_t OptAt(ConfigKey key, int n, int32_t fallback)
{
    const ConfigValue *node = &gOpts[key];
    for (; n > 0 && node; n--)
        node = node->next;
    return node ? node->value : fallback;
}

int OptCount(ConfigKey key)
{
    int count = 0;
    for (const ConfigValue *node = &gOpts[key]; node; node = node->next)
        count++;
    return count;
}

void ResolveList(ConfigKey key, ConfigList &list)
{
    list.count = 0;
    for (const ConfigValue *node = &gOpts[key]; node && list.count < CONFIG_LIST_CAPACITY;
         node = node->next)
        list.values[list.count++] = node->value;
}

/* The file is fetched a chunk at a time, not one platform read per byte;
 * fgetc hands the bytes out one by one as if it read each of them. */
struct ConfigReader {
    PlatformFile file;
    char *chunk;
    uint32_t size;
    uint32_t filled;
    uint32_t next;
    bool ended; /* end of the file or a read error: nothing more is read */
};

/* The next byte as a signed 8-bit number, or END_OF_FILE at the end or on
 * a read error; bytes 128 ... 255 thus never look like a line feed. */
static int fgetc(ConfigReader *reader)
{
    if (reader->next == reader->filled) {
        if (reader->ended)
            return END_OF_FILE;
        if (!PlatformRead(reader->file, reader->chunk, reader->size, &stdio_imitation_temp) ||
            stdio_imitation_temp == 0) {
            reader->ended = true;
            return END_OF_FILE;
        }
        reader->filled = stdio_imitation_temp;
        reader->next = 0;
    }
    return static_cast<signed char>(reader->chunk[reader->next++]);
}

/* Copies the characters of the current line that the chunk already holds,
 * at most room of them: all up to the next line feed, which stays for
 * fgetc. Lines are thus taken in runs, not byte by byte. */
static int TakeLineRun(ConfigReader *reader, char *to, int room)
{
    const char *from = reader->chunk + reader->next;
    uint32_t count = reader->filled - reader->next;
    if (count > static_cast<uint32_t>(room))
        count = static_cast<uint32_t>(room);
    const void *lineFeed = memchr(from, '\n', count);
    if (lineFeed)
        count = static_cast<uint32_t>(static_cast<const char *>(lineFeed) - from);
    memcpy(to, from, count);
    reader->next += count;
    return static_cast<int>(count);
}

/* Stores up to size - 1 characters of the next line (the line feed is
 * dropped) and terminates them. *atEnd is set only when the end of the file
 * came before any character of a line was read. */
static int fgets(ConfigReader *reader, char *buffer, int size, bool *atEnd)
{
    int stored = 0;
    *atEnd = false;
    while (stored < size - 1) {
        int c = fgetc(reader);
        if (c == END_OF_FILE) {
            *atEnd = stored == 0;
            break;
        }
        if (c == '\n')
            break;
        buffer[stored++] = static_cast<char>(c);
        stored += TakeLineRun(reader, buffer + stored, size - 1 - stored);
    }
    buffer[stored] = '\0';
    return stored;
}

/* Key lengths and, for each first letter, the keys that begin with it in
 * table order: a line is compared only with the keys it could begin with,
 * and the first of them that matches is the first in the whole table. */
#define CONFIG_KEY_LENGTH(name, dflt, list, form) sizeof(#name "=") - 1,
static constexpr uint8_t keyLength[CONFIG_KEY_COUNT] = {CONFIG_KEY_TABLE(CONFIG_KEY_LENGTH)};
#undef CONFIG_KEY_LENGTH

#define CONFIG_KEY_INITIAL(name, dflt, list, form) #name[0],
static constexpr char keyInitial[CONFIG_KEY_COUNT] = {CONFIG_KEY_TABLE(CONFIG_KEY_INITIAL)};
#undef CONFIG_KEY_INITIAL

struct KeyChains {
    int8_t first[256]; /* by the line's first byte: the first key, or -1 */
    int8_t next[CONFIG_KEY_COUNT]; /* the next key with the same initial, or -1 */
};

static constexpr KeyChains BuildKeyChains()
{
    KeyChains chains{};
    for (int8_t &key : chains.first)
        key = -1;
    for (int key = CONFIG_KEY_COUNT - 1; key >= 0; key--) {
        unsigned char initial = static_cast<unsigned char>(keyInitial[key]);
        chains.next[key] = chains.first[initial];
        chains.first[initial] = static_cast<int8_t>(key);
    }
    return chains;
}

static constexpr KeyChains keyChains = BuildKeyChains();

/* The line's first character is the key's initial. Every key text ends in
 * its only '=', so a key whose '=' falls elsewhere in the line is passed
 * over at one comparison, and one longer than the line at none. */
static bool BeginsWithKey(const char *line, int length, int key)
{
    if (keyLength[key] > length || line[keyLength[key] - 1] != '=')
        return false;
    for (int i = 1; i < keyLength[key] - 1; i++)
        if (line[i] != commands[key][i])
            return false;
    return true;
}

static int MatchKey(const char *line, int length)
{
    for (int key = keyChains.first[static_cast<unsigned char>(line[0])]; key >= 0;
         key = keyChains.next[key])
        if (BeginsWithKey(line, length, key))
            return key;
    return -1;
}

/* Magnitudes wrap modulo 2^32 like the 32-bit integers they fill, so a
 * number too large for the file's integers still has a defined value. */
static int32_t SignedValue(uint32_t magnitude, bool negative)
{
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

static void ReadValues(ConfigValue *entry, const char *text)
{
    ConfigValue *current = entry;
    uint32_t magnitude = 0;
    bool negative = false;
    current->value = 0;
    current->next = nullptr;
    for (; *text; text++) {
        char c = *text;
        if (c >= '0' && c <= '9') {
            magnitude = magnitude * 10u + static_cast<uint32_t>(c - '0');
            current->value = SignedValue(magnitude, negative);
        } else if (c == '-') {
            negative = true;
        } else if (c == ',') {
            ConfigValue *node = new (std::nothrow) ConfigValue{0, nullptr};
            if (!node)
                return;
            current->next = node;
            current = node;
            magnitude = 0;
            negative = false;
        } else {
            return;
        }
    }
}

/* A key given again replaces its whole earlier list. */
static void ReadLine(const char *line, int length)
{
    if (line[0] == ';')
        return;
    int key = MatchKey(line, length);
    if (key < 0)
        return;
    FreeList(&gOpts[key]);
    ReadValues(&gOpts[key], line + keyLength[key]);
}

bool ReadConfigFile(const PlatformChar *path, uint32_t chunkSize)
{
    PlatformFile file = PlatformOpen(path);
    if (!file)
        return false;
    /* One block holds the line and the chunk read from the file. */
    char *line = new (std::nothrow) char[LINE_BUFFER_SIZE + chunkSize];
    if (line) {
        ConfigReader reader = {file, line + LINE_BUFFER_SIZE, chunkSize, 0, 0, false};
        bool atEnd;
        for (;;) {
            int length = fgets(&reader, line, LINE_READ_SIZE, &atEnd);
            if (atEnd)
                break;
            ReadLine(line, length);
        }
        delete[] line;
    }
    PlatformClose(file);
    return true;
}

void LoadConfig()
{
    PlatformChar *path = new (std::nothrow) PlatformChar[PATH_BUFFER_SIZE];
    if (!path)
        return;
    path[0] = 0;
    /* A host that keeps this build elsewhere than the configuration names
     * the file; otherwise it lies beside the library. A path that did not
     * fit would name some other file. */
    uint32_t length = PlatformGivenConfigPath(path, PATH_BUFFER_SIZE);
    if (length > 0 && length < PATH_BUFFER_SIZE) {
        ReadConfigFile(path);
    } else if (length == 0) {
        length = PlatformModulePath(LIBRARY_NAME, path, PATH_BUFFER_SIZE);
        if (length > 2 && length < PATH_BUFFER_SIZE) {
            path[length - 3] = 'c';
            path[length - 2] = 'f';
            path[length - 1] = 'g';
            ReadConfigFile(path);
        }
    }
    delete[] path;
}
