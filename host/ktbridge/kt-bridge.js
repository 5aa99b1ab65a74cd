// kt-bridge.js: the Kt components in an ordinary browser page, through ktbridge.
//
// <script src="http://127.0.0.1:8731/kt-bridge.js"></script> gives the page
//   new ActiveXObject(progId)          a component object, driven synchronously
//   <object classid="clsid:...">       a visual control, shown in a <canvas> in its place
//   obj.attachEvent(name, fn), obj.detachEvent(name, fn)
//   new kt.Ref(value)                  a by-reference argument (ref.value after the call)
//   kt.missing, kt.BinaryString, new Enumerator(collection)
//   kt.get(obj, name, args...), kt.put(obj, name, args..., value), kt.call(obj, name, args...)
//   await kt.create(progId), kt.async(obj)   the same objects with promises
//   await kt.place(<object data-kt-place="async">)  a control placed with promises
//
// Contents: session and transport; values; events; object proxies (sync and
// async); controls in canvases (frames and input); the globals.
(function (global) {
    "use strict";
    const here = document.currentScript ? new URL(document.currentScript.src) : new URL("http://127.0.0.1:8731/");
    const base = here.origin;
    const kHandle = Symbol("kt handle");
    const kMode = Symbol("kt mode");
    const kType = Symbol("kt type");

    // --- session and transport ------------------------------------------------------
    let token = null;
    let socket = null, socketOpen = false;
    const socketQueue = [];
    let inputSeq = 0;
    let released = [];
    let eventDepth = 0;
    let handlerError = null;
    let chain = Promise.resolve();

    function bridgeError(status, text) {
        const e = new Error("ktbridge: " + (text || "HTTP " + status).trim());
        e.number = status === 403 || status === 421 ? -2147024891 : -2147467259;  // E_ACCESSDENIED, E_FAIL
        e.description = e.message;
        e.source = "ktbridge";
        return e;
    }

    function unreachable(cause) {
        // The browser tells a refused page (origin not allowed) from a stopped bridge
        // to nobody; both end here.
        const e = new Error("ktbridge: the bridge at " + base + " refused this page or does not answer " +
                            "(is ktbridge running, and is this page's origin allowed in ktbridge.conf? " + cause + ")");
        e.number = -2147023174;  // RPC_S_SERVER_UNAVAILABLE
        e.description = e.message;
        e.source = "ktbridge";
        return e;
    }

    function started(info) {
        token = info.token;
        kt.session = info.session;
        openSocket();
    }

    function ensureSession() {
        if (token) return;
        const x = new XMLHttpRequest();
        x.open("POST", base + "/session", false);
        try {
            x.send();
        } catch (e) {
            throw unreachable(e.message);
        }
        if (x.status !== 200) throw bridgeError(x.status, x.responseText);
        started(JSON.parse(x.responseText));
    }

    async function ensureSessionAsync() {
        if (token) return;
        let r;
        try {
            r = await fetch(base + "/session", { method: "POST" });
        } catch (e) {
            throw unreachable(e.message);
        }
        if (r.status !== 200) throw bridgeError(r.status, await r.text());
        if (!token) started(await r.json());
    }

    function prepare(req) {
        req.seq = inputSeq;
        if (released.length) {
            req.rel = released;
            released = [];
        }
        return JSON.stringify(req);
    }

    function post(req) {
        const x = new XMLHttpRequest();
        x.open("POST", base + "/call", false);
        x.setRequestHeader("Content-Type", "application/json");
        x.setRequestHeader("X-Kt-Token", token);
        try {
            x.send(prepare(req));
        } catch (e) {
            throw unreachable(e.message);
        }
        if (x.status !== 200) throw bridgeError(x.status, x.responseText);
        return JSON.parse(x.responseText);
    }

    async function postAsync(req) {
        let r;
        try {
            r = await fetch(base + "/call", {
                method: "POST", body: prepare(req),
                headers: { "Content-Type": "application/json", "X-Kt-Token": token },
            });
        } catch (e) {
            throw unreachable(e.message);
        }
        if (r.status !== 200) throw bridgeError(r.status, await r.text());
        return r.json();
    }

    function makeError(e) {
        const err = new Error(e.description);
        err.number = e.number | 0;
        err.description = e.description;
        err.source = e.source;
        return err;
    }

    /// One operation, synchronously: events raised meanwhile run their handlers here.
    function exchange(req) {
        ensureSession();
        const outer = begin();
        let reply = post(req);
        while (reply.ev) reply = post(runEvent(reply.ev, false));
        return end(outer, reply);
    }

    /// An outer call (not one a handler makes) forgets the handler errors before it.
    function begin() {
        const outer = eventDepth === 0;
        if (outer) handlerError = null;
        return outer;
    }

    /// The call's result, or the error of a handler that threw, or the call's own error.
    function end(outer, reply) {
        if (outer && handlerError) {
            const e = handlerError;
            handlerError = null;
            throw e;
        }
        if (reply.e) throw makeError(reply.e);
        return reply;
    }

    /// The same with promises; calls go one after another, except those an event
    /// handler makes while its event waits.
    function exchangeAsync(req) {
        const run = async () => {
            await ensureSessionAsync();
            const outer = begin();
            let reply = await postAsync(req);
            while (reply.ev) reply = await postAsync(await runEvent(reply.ev, true));
            return end(outer, reply);
        };
        if (eventDepth > 0) return run();
        const p = chain.then(run);
        chain = p.catch(() => {});
        return p;
    }

    function openSocket() {
        socket = new WebSocket(base.replace(/^http/, "ws") + "/kt-session?token=" + encodeURIComponent(token));
        socket.binaryType = "arraybuffer";
        socket.onopen = () => {
            socketOpen = true;
            for (const m of socketQueue.splice(0)) socket.send(m);
        };
        socket.onmessage = (m) => {
            if (typeof m.data !== "string") return drawFrame(m.data);
            const msg = JSON.parse(m.data);
            if (msg.ev) socketEvent(msg.ev);
        };
        socket.onclose = () => { socketOpen = false; };
    }

    function sendSocket(obj) {
        const text = JSON.stringify(obj);
        if (socketOpen) socket.send(text);
        else socketQueue.push(text);
    }

    // --- values -------------------------------------------------------------------------
    /*@kt-script-values@*/
    const missing = Object.freeze({ toString() { return "[kt.missing]"; } });

    function toBase64(bytes) {
        let s = "";
        for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(s);
    }
    function fromBase64(text) {
        const s = atob(text);
        const out = new Uint8Array(s.length);
        for (let i = 0; i < s.length; ++i) out[i] = s.charCodeAt(i);
        return out;
    }

    function encode(v, depth) {
        depth = depth || 0;
        if (depth > 32) throw new TypeError("ktbridge: arrays nested too deeply");
        if (v === undefined) return { $empty: 1 };
        if (v === null) return null;
        if (v === missing) return { $missing: 1 };
        switch (typeof v) {
        case "boolean": case "string": return v;
        case "number": return Number.isFinite(v) ? v : { $num: String(v) };
        case "bigint": return Number(v);
        }
        if (v[kHandle]) return { $obj: v[kHandle] };
        if (v instanceof Date) return { $date: v.getTime() };
        if (v instanceof Uint8Array) return { $bytes: toBase64(v) };
        if (v instanceof ArrayBuffer) return { $bytes: toBase64(new Uint8Array(v)) };
        if (v instanceof BinaryString) return { $bin: toBase64(v.bytes) };
        if (v instanceof Ref) return encode(v.value, depth + 1);
        if (Array.isArray(v)) return v.map((x) => encode(x, depth + 1));
        throw new TypeError("ktbridge: page functions and objects cannot go to a component");
    }

    function encodeArgs(args) {
        return Array.prototype.map.call(args, (a) => (a instanceof Ref ? { $ref: encode(a.value) } : encode(a)));
    }

    function decode(v, mode) {
        if (v === null || typeof v !== "object") return v;
        if (Array.isArray(v)) return v.map((x) => decode(x, mode));
        if ("$obj" in v) return proxyOf(v, mode);
        if ("$empty" in v) return undefined;
        if ("$num" in v) return Number(v.$num);
        if ("$date" in v) return new Date(v.$date);
        if ("$bytes" in v) return fromBase64(v.$bytes);
        if ("$bin" in v) return new BinaryString(fromBase64(v.$bin));
        return v;
    }

    function applyRefs(args, reply, mode) {
        if (!reply.refs) return;
        for (const i in reply.refs) {
            if (args[i] instanceof Ref) args[i].value = decode(reply.refs[i], mode);
        }
    }

    // --- events ---------------------------------------------------------------------------
    const handlers = new Map();  // "handle:eventId" → [{fn, async}]

    function eventArgs(ev) {
        const list = [];
        for (const h of ev.to) list.push(...(handlers.get(h + ":" + ev.id) || []));
        const mode = list.length && list[0].async ? "async" : "sync";
        const args = ev.args.map((a) => decode(a, mode));
        for (const i of ev.byref) args[i] = new Ref(args[i]);
        return { list, args };
    }

    function eventAnswer(ev, args, failed) {
        const out = { op: "eventResult", ev: ev.n, failed };
        if (!failed) {
            out.refs = {};
            for (const i of ev.byref) out.refs[i] = encode(args[i].value);
        }
        return out;
    }

    function failedHandler(e) {
        // The call that raised the event throws it once the component is done.
        if (!handlerError) handlerError = e;
        if (eventDepth <= 1 && kt.onhandlererror) kt.onhandlererror(e);
    }

    /// Runs the handlers of one event (awaiting each in the promise form) and makes
    /// the page's answer.
    function runEvent(ev, async) {
        const { list, args } = eventArgs(ev);
        let failed = false;
        const fail = (e) => {
            failed = true;
            failedHandler(e);
        };
        const finish = () => {
            --eventDepth;
            return eventAnswer(ev, args, failed);
        };
        ++eventDepth;
        if (!async) {
            try {
                for (const h of list) h.fn.apply(null, args);
            } catch (e) {
                fail(e);
            }
            return finish();
        }
        return (async () => {
            try {
                for (const h of list) await h.fn.apply(null, args);
            } catch (e) {
                fail(e);
            }
            return finish();
        })();
    }

    /// An event raised outside any call (the user drew a stroke): the answer goes back
    /// over the WebSocket; an error is the page's own uncaught error.
    async function socketEvent(ev) {
        const outer = handlerError;
        const answer = await runEvent(ev, true);
        const e = handlerError;
        handlerError = outer;
        sendSocket({ eventResult: answer.ev, failed: answer.failed, refs: answer.refs });
        if (answer.failed && e) setTimeout(() => { throw e; });
    }

    function attach(handle, name, fn, async) {
        if (typeof fn !== "function") throw new TypeError("attachEvent: the handler is no function");
        const req = { op: "attach", o: handle, event: String(name) };
        const done = (reply) => {
            const key = handle + ":" + reply.id;
            const list = handlers.get(key) || [];
            if (!list.some((h) => h.fn === fn)) list.push({ fn, async });
            handlers.set(key, list);
            return true;
        };
        return async ? exchangeAsync(req).then(done) : done(exchange(req));
    }

    function detach(handle, name, fn, async) {
        // The bridge stops the event once no handler of this object is left.
        const key = (id) => handle + ":" + id;
        const find = (reply) => {
            const list = handlers.get(key(reply.id)) || [];
            const i = list.findIndex((h) => h.fn === fn);
            if (i < 0) return false;
            list.splice(i, 1);
            return true;
        };
        const ask = (op) => ({ op, o: handle, event: String(name) });
        if (async) {
            return exchangeAsync(ask("attach")).then((r) => {
                const found = find(r);
                return (handlers.get(key(r.id)) || []).length ? found : exchangeAsync(ask("detach")).then(() => found);
            });
        }
        const r = exchange(ask("attach"));
        const found = find(r);
        if (!(handlers.get(key(r.id)) || []).length) exchange(ask("detach"));
        return found;
    }

    // --- object proxies -------------------------------------------------------------------
    const types = new Map();  // type index → {name, members: {lower: [Name, "p"|"m"]}}
    // A handle goes back to the bridge when the last proxy of it is collected.
    const proxies = new Map();  // handle → live proxies
    const collected = typeof FinalizationRegistry === "function"
        ? new FinalizationRegistry((h) => {
            const n = (proxies.get(h) || 1) - 1;
            if (n > 0) proxies.set(h, n);
            else {
                proxies.delete(h);
                released.push(h);
            }
        }) : null;

    function memberOf(type, name) {
        const t = types.get(type);
        return t && t.members ? t.members[String(name).toLowerCase()] : undefined;
    }

    function caller(handle, mode) {
        const sync = mode !== "async";
        return {
            op(req, args) {
                if (sync) {
                    const reply = exchange(req);
                    if (args) applyRefs(args, reply, mode);
                    return decode(reply.r, mode);
                }
                return exchangeAsync(req).then((reply) => {
                    if (args) applyRefs(args, reply, mode);
                    return decode(reply.r, mode);
                });
            },
            member(op, name, args) {
                const req = { op, o: handle, args: encodeArgs(args || []) };
                if (typeof name === "number") req.id = name; else req.name = String(name);
                return this.op(req, args);
            },
            get(name, args) { return this.member("get", name, args); },
            put(name, args) { return this.member("put", name, args); },
            call(name, args) { return this.member("call", name, args); },
        };
    }

    function proxyOf(desc, mode) {
        if (desc.m) types.set(desc.t, { name: desc.n, members: desc.m });
        const handle = desc.$obj, type = desc.t;
        const c = caller(handle, mode);
        const typeName = (types.get(type) || {}).name || "Object";
        const methods = new Map();
        const method = (name) => {
            let f = methods.get(name);
            if (!f) {
                f = function () { return c.call(name, Array.from(arguments)); };
                methods.set(name, f);
            }
            return f;
        };
        const own = {
            attachEvent: (name, fn) => attach(handle, name, fn, mode === "async"),
            detachEvent: (name, fn) => detach(handle, name, fn, mode === "async"),
        };
        const target = desc.c ? function () {} : {};
        const proxy = new Proxy(target, {
            get(t, name) {
                if (name === kHandle) return handle;
                if (name === kMode) return mode;
                if (name === kType) return type;
                if (typeof name === "symbol") {
                    if (name === Symbol.toPrimitive) return () => (desc.c && mode !== "async" ? c.get(0 /* default */) : "[object " + typeName + "]");
                    return undefined;
                }
                if (name in own) return own[name];
                if (name === "then" || name === "toJSON") return undefined;
                if (name === "toString" || name === "valueOf") return () => "[object " + typeName + "]";
                const m = memberOf(type, name);
                if (m) return m[1] === "p" ? c.get(m[0]) : method(m[0]);
                // A member the type table does not list: ask.
                const r = c.op({ op: "member", o: handle, name: String(name) });
                const asMethod = (v) => (v && typeof v === "object" && "$method" in v ? method(String(name)) : v);
                return mode === "async" ? r.then(asMethod) : asMethod(r);
            },
            set(t, name, value) {
                if (typeof name === "symbol") return false;
                const m = memberOf(type, name);
                const r = c.put(m ? m[0] : String(name), [value]);
                if (mode === "async") r.catch((e) => console.error(e));
                return true;
            },
            has(t, name) { return typeof name === "string" && (!!memberOf(type, name) || name in own); },
            apply(t, self, args) { return c.call(0, args); },
        });
        if (collected) {
            proxies.set(handle, (proxies.get(handle) || 0) + 1);
            collected.register(proxy, handle);
        }
        return proxy;
    }

    function callerOf(obj) {
        if (!obj || !obj[kHandle]) throw new TypeError("ktbridge: not a component object");
        return caller(obj[kHandle], obj[kMode] || "sync");
    }

    // --- controls in canvases ---------------------------------------------------------------
    const surfaces = new Map();  // surface id → {canvas, ctx, drawing}

    function drawFrame(buffer) {
        const d = new DataView(buffer);
        const id = d.getUint32(0, true), w = d.getUint16(4, true), h = d.getUint16(6, true), n = d.getUint16(8, true);
        const s = surfaces.get(id);
        if (!s) return;
        const tiles = [];
        let at = 10;
        for (let i = 0; i < n; ++i) {
            const x = d.getUint16(at, true), y = d.getUint16(at + 2, true), len = d.getUint32(at + 8, true);
            tiles.push({ x, y, blob: new Blob([new Uint8Array(buffer, at + 12, len)], { type: "image/png" }) });
            at += 12 + len;
        }
        // Frames are drawn whole and in order.
        s.drawing = s.drawing.then(() => Promise.all(tiles.map((t) => createImageBitmap(t.blob)))).then((images) => {
            if (s.canvas.width !== w || s.canvas.height !== h) {
                s.canvas.width = w;
                s.canvas.height = h;
            }
            images.forEach((img, i) => s.ctx.drawImage(img, tiles[i].x, tiles[i].y));
            if (s.canvas.onktframe) s.canvas.onktframe(performance.now());
        }).catch((e) => console.error("ktbridge: frame", e));
    }

    function modifiers(e) { return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0); }

    function sendInput(id, msg) {
        msg.in = ++inputSeq;
        msg.s = id;
        sendSocket(msg);
    }

    function wireInput(id, canvas) {
        const at = (e) => ({
            x: e.offsetX * (canvas.width / (canvas.clientWidth || canvas.width)),
            y: e.offsetY * (canvas.height / (canvas.clientHeight || canvas.height)),
        });
        const pointer = (t) => (e) => {
            const p = at(e);
            if (t === "down") {
                canvas.focus();
                try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* synthetic pointers have none */ }
            }
            sendInput(id, { t, x: p.x, y: p.y, b: e.button, bs: e.buttons, m: modifiers(e), p: e.pressure });
            e.preventDefault();
        };
        canvas.addEventListener("pointerdown", pointer("down"));
        canvas.addEventListener("pointermove", pointer("move"));
        canvas.addEventListener("pointerup", pointer("up"));
        canvas.addEventListener("contextmenu", (e) => e.preventDefault());
        canvas.addEventListener("wheel", (e) => {
            const p = at(e);
            const notches = e.deltaMode === 1 ? -e.deltaY / 3 : e.deltaMode === 2 ? -e.deltaY : -e.deltaY / 100;
            sendInput(id, { t: "wheel", x: p.x, y: p.y, dy: notches, bs: e.buttons, m: modifiers(e) });
            e.preventDefault();
        }, { passive: false });
        const key = (t) => (e) => {
            sendInput(id, { t, key: e.key, code: e.code, m: modifiers(e) });
            if (e.key !== "Tab") e.preventDefault();
        };
        canvas.addEventListener("keydown", key("keydown"));
        canvas.addEventListener("keyup", key("keyup"));
        if (typeof ResizeObserver === "function") {
            let last = null;
            new ResizeObserver(() => {
                const w = Math.round(canvas.clientWidth), h = Math.round(canvas.clientHeight);
                if (!w || !h || (last && last[0] === w && last[1] === h)) return;
                const first = last === null;
                last = [w, h];
                if (first && w === canvas.width && h === canvas.height) return;
                exchangeAsync({ op: "resize", surface: id, width: w, height: h }).catch((e) => console.error(e));
            }).observe(canvas);
        }
    }

    function sizeOf(el, attr, fallback) {
        const v = parseInt(el.getAttribute(attr), 10);
        if (v > 0) return v;
        const box = attr === "width" ? el.offsetWidth : el.offsetHeight;
        return box > 0 ? box : fallback;
    }

    function placeable(el) {
        return !el[kHandle] && /^clsid:/i.test(el.getAttribute("classid") || "");
    }

    function placeRequest(el) {
        return { op: "place", progId: el.getAttribute("classid"), width: sizeOf(el, "width", 300),
                 height: sizeOf(el, "height", 150) };
    }

    /// The canvas that takes the element's place, with the control's members on it
    /// (in the promise form they give promises), once the bridge has placed it.
    function placeCanvas(el, req, reply, mode) {
        const obj = decode(reply.r, mode);
        const canvas = document.createElement("canvas");
        canvas.width = req.width;
        canvas.height = req.height;
        canvas.tabIndex = 0;
        if (el.id) canvas.id = el.id;
        if (el.className) canvas.className = el.className;
        if (el.getAttribute("style")) canvas.setAttribute("style", el.getAttribute("style"));
        canvas.style.touchAction = "none";
        canvas.style.outline = "none";  // the control shows its own focus
        canvas.dataset.ktControl = el.getAttribute("classid");
        const id = reply.surface;
        surfaces.set(id, { canvas, ctx: canvas.getContext("2d"), drawing: Promise.resolve() });
        // The element is the control, as it was in the original browser.
        Object.defineProperty(canvas, kHandle, { value: obj[kHandle] });
        Object.defineProperty(canvas, kType, { value: obj[kType] });
        Object.defineProperty(canvas, kMode, { value: mode });
        Object.defineProperty(canvas, "object", { value: obj });
        canvas.attachEvent = obj.attachEvent;
        canvas.detachEvent = obj.detachEvent;
        const t = types.get(reply.r.t);
        for (const key in (t && t.members) || {}) {
            const [name, kind] = t.members[key];
            if (name in canvas) continue;
            if (kind === "p") {
                Object.defineProperty(canvas, name, { get: () => obj[name], set: (v) => { obj[name] = v; }, configurable: true });
            } else {
                Object.defineProperty(canvas, name, { value: obj[name], configurable: true });
            }
        }
        for (const p of el.querySelectorAll("param")) {
            if (p.name) obj[p.name] = p.value;
        }
        el.replaceWith(canvas);
        wireInput(id, canvas);
        return canvas;
    }

    /// Turns an <object classid="clsid:..."> into the live control in a <canvas>.
    function upgrade(el) {
        if (!placeable(el)) return el;
        const req = placeRequest(el);
        return placeCanvas(el, req, exchange(req), "sync");
    }

    /// The same with promises, for an <object data-kt-place="async">, which is left
    /// to the page: `const ctl = await kt.place(element)`.
    async function place(el) {
        if (!placeable(el)) return el;
        const req = placeRequest(el);
        return placeCanvas(el, req, await exchangeAsync(req), "async");
    }

    function upgradeAll(root) {
        const one = (el) => {
            try {
                upgrade(el);
            } catch (e) {
                // The element stays as it is, with the reason on it and in the console.
                el.dataset.ktError = e.message;
                console.error("ktbridge: " + el.getAttribute("classid") + ": " + e.message);
            }
        };
        if (root.nodeName === "OBJECT") {
            if (root.dataset.ktPlace !== "async") one(root);
        } else if (root.querySelectorAll) {
            root.querySelectorAll("object[classid]:not([data-kt-place=async])").forEach(one);
        }
    }

    // --- the globals ---------------------------------------------------------------------------
    const kt = {
        base, Ref, missing, BinaryString, session: null, onhandlererror: null,
        get: (obj, name, ...args) => callerOf(obj).get(name, args),
        put: (obj, name, ...rest) => callerOf(obj).put(name, rest),
        call: (obj, name, ...args) => callerOf(obj).call(name, args),
        create: (progId) => exchangeAsync({ op: "create", progId: String(progId) }).then((r) => decode(r.r, "async")),
        /// The same object with promises.
        async: (obj) => callerOf(obj) && proxyOf({ $obj: obj[kHandle], t: obj[kType], c: typeof obj === "function" }, "async"),
        upgrade,
        place,
        end() {
            if (!token) return;
            navigator.sendBeacon(base + "/end?token=" + encodeURIComponent(token));
            token = null;
        },
    };
    global.kt = kt;
    global.ActiveXObject = function ActiveXObject(progId) {
        return decode(exchange({ op: "create", progId: String(progId) }).r, "sync");
    };
    global.Enumerator = function Enumerator(collection) {
        const items = collection ? decode(exchange({ op: "items", o: callerOf(collection) && collection[kHandle] }).r, "sync") : [];
        let i = 0;
        this.atEnd = () => i >= items.length;
        this.item = () => items[i];
        this.moveNext = () => { ++i; };
        this.moveFirst = () => { i = 0; };
    };
    addEventListener("pagehide", () => kt.end());
    new MutationObserver((records) => {
        for (const r of records) r.addedNodes.forEach((n) => { if (n.nodeType === 1) upgradeAll(n); });
    }).observe(document.documentElement, { childList: true, subtree: true });
    if (document.readyState !== "loading") upgradeAll(document);
    else document.addEventListener("DOMContentLoaded", () => upgradeAll(document));
})(window);
