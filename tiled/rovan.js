// ROVAN's map format for Tiled (1.8.2 and later): File > Open on a sector's map.cmp shows the level
// as `rovan-tool export-map` writes it, and a save (Ctrl+S, or `tiled --export-map MAP.tmx
// GAME/sN/map.cmp`) goes through `rovan-tool import-map`, so every rule of ROVAN's own saves
// holds: the game directory's lock, the backup copy, a complete new file renamed over the old,
// refusal of what map.cmp cannot keep, and of a map.cmp that another program changed since Tiled
// opened it.
//
// `rovan-tool tiled-extension` installs this file with the tool's own path in the line below;
// as it stands here, the rovan-tool on the PATH is run.
(function () {
"use strict";

var ROVAN_TOOL = "rovan-tool";

// The map property that holds what map.cmp was when it was opened (export-map --stamp).
var STAMP_PROPERTY = "rovan-stamp";

// The newest stamp of each map.cmp this Tiled opened or saved, by path: after a save the file
// is what the save wrote, while the map's property still says what it was when it was opened.
// A file this Tiled has not met is held to the stamp of the map's property (propertyStamp).
var knownStamps = {};

function withSlashes(path) {
    return String(path).replace(/\\/g, "/");
}

// Reports a refused save in Tiled's console and on its standard error: `tiled --export-map`
// shows nothing else of it.
function report(message) {
    tiled.error(message);
    console.error(message);
}

// The game directory and sector of `fileName`, which must be GAME/sN/map.cmp (any letter
// case) with XENON2.EXE in GAME; else an object with `error`.
function levelOf(fileName) {
    var parts = withSlashes(fileName).split("/");
    var name = parts[parts.length - 1];
    var sector = parts.length >= 3 ? /^s([1-5])$/i.exec(parts[parts.length - 2]) : null;
    var game = parts.slice(0, parts.length - 2).join("/");
    if (name.toLowerCase() !== "map.cmp" || sector === null) {
        return {error: fileName + ": ROVAN opens and saves only a sector's map: GAME/s1/map.cmp " +
                       "to GAME/s5/map.cmp, in the game directory that holds XENON2.EXE"};
    }
    if (game === "") {
        game = "/";
    }
    var entries = File.exists(game) ? File.directoryEntries(game, File.Files) : [];
    var hasGame = entries.some(function (entry) {
        return entry.toUpperCase() === "XENON2.EXE";
    });
    if (!hasGame) {
        return {error: fileName + ": " + game + " holds no XENON2.EXE, so it is no game " +
                       "directory; ROVAN opens and saves only GAME/sN/map.cmp"};
    }
    return {game: game, sector: sector[1]};
}

function environment(process, name) {
    var value = process.getEnv(name);
    return value === undefined || value === null ? "" : String(value);
}

// A new folder of its own for the files of one open or save.
function makeWorkFolder() {
    var process = new Process();
    var base = tiled.platform === "windows"
        ? environment(process, "TEMP") || environment(process, "TMP")
        : environment(process, "TMPDIR") || "/tmp";
    for (var attempt = 0; attempt < 100; ++attempt) {
        var folder = withSlashes(base) + "/rovan-tiled-" +
            Math.floor(Math.random() * 0x7fffffff).toString(36) + Date.now().toString(36);
        if (!File.exists(folder)) {
            File.makePath(folder);
            if (File.exists(folder)) {
                return folder;
            }
        }
    }
    throw new Error("no folder for temporary files can be made in " + base);
}

function removeWorkFolder(folder) {
    var entries = File.directoryEntries(folder, File.Files | File.Hidden | File.System);
    for (var i = 0; i < entries.length; ++i) {
        File.remove(folder + "/" + entries[i]);
    }
    File.remove(folder);
}

// Where the tileset pictures of opened maps are kept, named by their content: the maps name
// them there, so they must outlive the open (a map saved as TMX and drawn later still finds
// them).
function pictureFolder() {
    var process = new Process();
    if (tiled.platform === "windows") {
        return withSlashes(environment(process, "LOCALAPPDATA")) + "/rovan/tiled-pictures";
    }
    var cache = environment(process, "XDG_CACHE_HOME");
    if (cache.charAt(0) !== "/") {
        cache = environment(process, "HOME") + "/.cache";
    }
    return cache + "/rovan/tiled-pictures";
}

// Runs rovan-tool with `args`: {status, out, err}.
function runTool(args) {
    var process = new Process();
    var status = process.exec(ROVAN_TOOL, args, false);
    return {status: status, out: String(process.readStdOut()), err: String(process.readStdErr())};
}

function lines(text) {
    return text.split(/\r?\n/).filter(function (line) {
        return line !== "";
    });
}

// The tool's own line for a failed run, or what went wrong in starting it.
function toolFailure(run) {
    var said = lines(run.err);
    if (said.length > 0) {
        return said.join("\n");
    }
    if (run.status < 0) {
        return ROVAN_TOOL + " could not be started; run `rovan-tool tiled-extension` again";
    }
    return ROVAN_TOOL + " ended with status " + run.status;
}

// The stamp the map's property holds for the file `key`: the property of a map this extension
// opened names its file ("STAMP PATH") and says nothing of another; one of export-map --stamp
// alone ("STAMP") names none and holds for the file saved to.
function propertyStamp(map, key) {
    var property = map.property(STAMP_PROPERTY);
    if (property === undefined || property === null || property === "") {
        return undefined;
    }
    property = String(property);
    var space = property.indexOf(" ");
    if (space < 0) {
        return property;
    }
    return property.substring(space + 1) === key ? property.substring(0, space) : undefined;
}

function readLevel(fileName) {
    var level = levelOf(fileName);
    if (level.error !== undefined) {
        // Tiled prints a refused open on its standard error itself.
        tiled.error(level.error);
        throw new Error(level.error);
    }
    var folder = makeWorkFolder();
    try {
        var tmx = folder + "/level.tmx";
        var run = runTool(["export-map", level.game, level.sector, tmx, "--stamp", "--pictures",
                           pictureFolder()]);
        if (run.status !== 0) {
            var failure = toolFailure(run);
            tiled.error(failure);
            throw new Error(failure);
        }
        var map = tiled.mapFormat("tmx").read(tmx);
        var key = withSlashes(fileName);
        knownStamps[key] = String(map.property(STAMP_PROPERTY));
        // The property names the file too, so that a map saved as another sector's map.cmp is
        // not held to this one's stamp.
        map.setProperty(STAMP_PROPERTY, knownStamps[key] + " " + key);
        return map;
    } finally {
        removeWorkFolder(folder);
    }
}

function writeLevel(map, fileName) {
    var level = levelOf(fileName);
    if (level.error !== undefined) {
        report(level.error);
        return level.error;
    }
    var folder = makeWorkFolder();
    try {
        var tmx = folder + "/level.tmx";
        var written = tiled.mapFormat("tmx").write(map, tmx);
        if (written) {
            report(written);
            return written;
        }
        var args = ["import-map", level.game, level.sector, tmx, "--stamp"];
        var key = withSlashes(fileName);
        var stamp = knownStamps[key];
        if (stamp === undefined) {
            stamp = propertyStamp(map, key);
        }
        if (stamp) {
            args.push("--unchanged-since", String(stamp));
        }
        var run = runTool(args);
        // The tool names the map it read, which is this one.
        run.err = run.err.split(tmx).join(fileName);
        if (run.status !== 0) {
            var failure = toolFailure(run);
            report(failure);
            return failure;
        }
        // What was passed over (an object layer, custom properties), or that nothing changed.
        lines(run.err).forEach(function (line) {
            tiled.warn(line);
            console.warn(line);
        });
        var stamps = lines(run.out);
        if (stamps.length > 0) {
            knownStamps[key] = stamps[stamps.length - 1];
        }
        return undefined;
    } finally {
        removeWorkFolder(folder);
    }
}

tiled.registerMapFormat("rovan", {
    name: "ROVAN level (map.cmp)",
    extension: "cmp",
    read: readLevel,
    write: writeLevel,
});
})();
