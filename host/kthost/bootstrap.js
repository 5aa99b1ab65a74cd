// The script side of kthost: ActiveXObject, the host object, Ref, BinaryString and
// the proxies that give automation objects their script members.
//
// Evaluated once before the page. It evaluates to a function that takes the native
// bridge (automation calls), the native page (window, answers, input), the page
// arguments, whether the page runs headless and the global object; it defines the
// globals and returns the helpers the native side calls.
(function (bridge, page, pageArgs, headless, global) {
    "use strict";
    // The property a proxy answers with its native handle; no member has this name.
    const kHandle = "\u0001ktHandle";
    // Where a proxy's target keeps the handle: a symbol, so that for-in and
    // Object.keys do not list it.
    const kSlot = Symbol("kt handle");
    // What bridge.getMember returns in lenient mode for a name the object lacks.
    const noMember = Object.freeze({});
    // JavaScript asks objects for these names on its own (String(x), JSON.stringify,
    // await); an object without such a member answers with a script default.
    const lenientNames = new Set(["toString", "valueOf", "toJSON", "then", "constructor", "inspect"]);
    const bootstrapFile = new Error().fileName;

    // A page's member calls, obj.Name(...), run as obj[__ktCall("Name")](...) (see
    // callsites.h): the key converts to the name just before the lookup and marks
    // it as the lookup of a call. The mark goes with the next lookup on an automation
    // object, or with the next call key.
    let callName = null;
    const callKeys = new Map();
    function callKey(name) {
        let key = callKeys.get(name);
        if (key === undefined) {
            key = { [Symbol.toPrimitive]() { callName = name; return name; } };
            callKeys.set(name, key);
        }
        return key;
    }

    /*@kt-script-values@*/

    // An omitted argument in the middle of a call: host.call(o, 3, 1, host.missing, 2).
    const missing = Object.freeze({ toString() { return "[missing]"; } });

    /// Points an error made inside this file at the page line that caused it.
    function locate(e) {
        const lines = String(e.stack || "").split("\n");
        for (const line of lines) {
            const m = /^(.*)@(.*):(\d+)$/.exec(line);
            if (m && m[2] !== bootstrapFile) {
                e.fileName = m[2];
                e.lineNumber = Number(m[3]);
                return e;
            }
        }
        return e;
    }

    /// An automation error as JScript has it: number (the HRESULT as a signed 32-bit
    /// number), description, source and message.
    function makeError(number, description, source) {
        const e = new Error(description);
        e.name = "Error";
        e.number = number;
        e.description = description;
        e.source = source;
        return locate(e);
    }

    const handler = {
        get(t, name) {
            const call = callName === name;
            callName = null;
            if (typeof name === "symbol") {
                if (name === Symbol.toPrimitive) return (hint) => bridge.defaultValue(t[kSlot], hint);
                // for (const item of collection): the items _NewEnum hands out.
                if (name === Symbol.iterator) return () => bridge.items(t[kSlot])[Symbol.iterator]();
                return undefined;
            }
            if (name === kHandle) return t[kSlot];
            if (name === "attachEvent") return (event, fn) => bridge.attachEvent(t[kSlot], String(event), fn);
            if (name === "detachEvent") return (event, fn) => bridge.detachEvent(t[kSlot], String(event), fn);
            if (lenientNames.has(name)) {
                const v = bridge.getMember(t[kSlot], name, true, call);
                if (v !== noMember) return v;
                if (name === "toString") return () => String(bridge.defaultValue(t[kSlot], "string"));
                if (name === "valueOf") return () => bridge.defaultValue(t[kSlot], "default");
                return undefined;
            }
            return bridge.getMember(t[kSlot], name, false, call);
        },
        set(t, name, value) {
            callName = null;
            if (typeof name !== "string") return false;
            bridge.putMember(t[kSlot], name, value);
            return true;
        },
        has(t, name) { return typeof name === "string" && bridge.hasMember(t[kSlot], name); },
        apply(t, self, argv) { return bridge.callDefault(t[kSlot], argv); },
        deleteProperty() { return false; },
        defineProperty() { return false; },
    };

    /// The script object of an automation object; callable when the object has a
    /// default member, so that rs.Fields("ENTR_ID") works.
    function wrap(h, callable) {
        const t = callable ? (() => {}) : {};
        t[kSlot] = h;
        return new Proxy(t, handler);
    }

    function makeMethod(h, id) {
        return (...argv) => bridge.invoke(h, id, 1, argv);
    }

    function handleOf(obj, what) {
        const h = obj !== null && (typeof obj === "object" || typeof obj === "function") ? obj[kHandle] : undefined;
        if (!h) throw locate(new TypeError(what + ": not an automation object"));
        return h;
    }

    /// host.get/put/call: member is a name (without regard to case) or a dispatch id.
    function invokeMember(obj, member, kind, argv, what) {
        const h = handleOf(obj, what);
        const id = typeof member === "string" ? bridge.idOfName(h, member) : Number(member);
        return bridge.invoke(h, id, kind, argv);
    }

    /// Runs an event handler or a script callback: {value} when it returned,
    /// {failed, error} when it threw.
    function runHandler(fn, self, argv) {
        try {
            return { failed: false, value: fn.apply(self, argv) };
        } catch (e) {
            return { failed: true, error: e };
        }
    }

    /// JScript's Enumerator over a collection (its _NewEnum items) or an array.
    class Enumerator {
        constructor(collection) {
            this._items = collection === undefined || collection === null ? []
                : Array.isArray(collection) ? collection.slice() : bridge.items(handleOf(collection, "Enumerator"));
            this._at = 0;
        }
        atEnd() { return this._at >= this._items.length; }
        item() { return this.atEnd() ? undefined : this._items[this._at]; }
        moveNext() { if (!this.atEnd()) ++this._at; }
        moveFirst() { this._at = 0; }
    }

    function ActiveXObject(progId) {
        return bridge.create(String(progId));
    }

    function text(argv) { return argv.map((a) => String(a)).join(" "); }
    const print = (...argv) => page.print(text(argv), false);
    const printError = (...argv) => page.print(text(argv), true);

    // host.answers: the first-in first-out queue of headless answers.
    const answers = {
        push(...values) {
            for (const v of values) page.pushAnswer(v instanceof Array ? v.map(String) : v);
            return page.pendingAnswers();
        },
        clear() { page.clearAnswers(); },
        get length() { return page.pendingAnswers(); },
        // "fail" (a box with nothing queued is an error) or "default" (it takes its
        // default button; dialogs and menus cancel).
        get policy() { return page.answerPolicy(); },
        set policy(p) { page.setAnswerPolicy(String(p)); },
    };

    const host = {
        Ref,
        BinaryString,
        missing,
        headless,
        args: pageArgs,
        answers,
        get messages() { return page.messages(); },
        get caption() { return page.caption(); },
        set caption(c) { page.setCaption(String(c)); },
        resize(width, height) { page.resize(Number(width), Number(height)); },
        // With `parent` (a control placed before), the new control goes on it: on a tab
        // control, on the tab selected now, in the parent's coordinates.
        createControl(progId, left, top, width, height, parent) {
            return page.createControl(String(progId), Number(left), Number(top), Number(width), Number(height),
                                      parent === undefined || parent === null ? null : handleOf(parent, "host.createControl"));
        },
        // A member by name or by dispatch id; a put takes the index arguments first
        // and the value last: host.put(grid, "TextMatrix", row, col, text).
        get(obj, member, ...argv) { return invokeMember(obj, member, 2, argv, "host.get"); },
        put(obj, member, ...argv) {
            if (argv.length === 0) throw locate(new TypeError("host.put: no value"));
            invokeMember(obj, member, 4, argv, "host.put");
        },
        call(obj, member, ...argv) { return invokeMember(obj, member, 1, argv, "host.call"); },
        ui(control) {
            // A string names a window of the application (a component's progress window).
            if (typeof control === "string") return page.uiOfWindow(control);
            return page.ui(control === undefined || control === null ? null : handleOf(control, "host.ui"));
        },
        screenshot(control, file) {
            if (typeof control === "string") return page.screenshotOfWindow(control, String(file));
            page.screenshot(control === undefined || control === null ? null : handleOf(control, "host.screenshot"), String(file));
        },
        // Headless: fn(ui) works in the window `name` the next time it is shown modally.
        whenShown(name, fn) { page.whenShown(String(name), fn); },
        doEvents() { page.doEvents(); },
        quit(status) { page.quit(status === undefined ? 0 : Number(status)); },
    };

    Object.defineProperty(global, "ActiveXObject", { value: ActiveXObject, writable: true, configurable: true });
    Object.defineProperty(global, "Enumerator", { value: Enumerator, writable: true, configurable: true });
    Object.defineProperty(global, "host", { value: Object.freeze(host), writable: false, configurable: false });
    Object.defineProperty(global, "__ktCall", { value: callKey, writable: false, configurable: false });
    global.setTimeout = (fn, ms, ...argv) => page.setTimer(fn, Number(ms) || 0, false, argv);
    global.setInterval = (fn, ms, ...argv) => page.setTimer(fn, Number(ms) || 0, true, argv);
    global.clearTimeout = (id) => page.clearTimer(Number(id) || 0);
    global.clearInterval = global.clearTimeout;
    global.print = print;
    global.console = { log: print, info: print, debug: print, warn: printError, error: printError };

    return { wrap, makeMethod, makeError, runHandler, Ref, BinaryString, missing, noMember, kHandle };
})
