    // The values both hosts give page script (host/hostcore/scriptvalues.js, put in
    // the place of the scriptvalues marker of each host's script when it is loaded).

    /// A by-reference argument: the callee's change is in value after the call.
    class Ref {
        constructor(value) { this.value = value; }
        toString() { return String(this.value); }
    }

    /// An automation string of odd byte length: its bytes exactly, so that it goes
    /// back into a call as the same string.
    class BinaryString {
        constructor(bytes) {
            this.bytes = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
            this.byteLength = this.bytes.length;
        }
        /// The whole 16-bit characters, as the string's length counts them.
        toString() {
            let s = "";
            for (let i = 0; i + 1 < this.bytes.length; i += 2) s += String.fromCharCode(this.bytes[i] | (this.bytes[i + 1] << 8));
            return s;
        }
    }
