// tolvar-cli dap through the client that editor extensions test with.
// TOLVAR_CLI names the tolvar-cli to test (default: the dev build's).
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const cli = path.resolve(process.env.TOLVAR_CLI || path.join(__dirname, '../../../build/dev/cli/tolvar-cli'));

const PROGRAM = [
    '; counts with a call',  // 1
    'START:  LD A,0',         // 2
    '        LD B,3',         // 3
    'LOOP:   CALL BUMP',      // 4
    '        DJNZ LOOP',      // 5
    '        LD C,9',         // 6
    '        LD DE,MSG',      // 7
    '        CALL 5',         // 8
    '        LD (0200H),A',   // 9
    '        RET',            // 10
    'BUMP:   INC A',          // 11
    '        RET',            // 12
    "MSG:    DB 'hi$'",       // 13
    '        END START',      // 14
].join('\n') + '\n';

describe('tolvar-cli dap', function () {
    let dc, dir, source;

    beforeEach(async () => {
        dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvar-dap-'));
        source = path.join(dir, 'prog.asm');
        fs.writeFileSync(source, PROGRAM);
        dc = new DebugClient(cli, 'dap', 'tolvar');
        await dc.start();
    });
    afterEach(async () => {
        await dc.stop();
        fs.rmSync(dir, { recursive: true, force: true });
    });

    it('advertises its features', async () => {
        const r = await dc.initializeRequest();
        assert.ok(r.body.supportsConfigurationDoneRequest);
        assert.ok(r.body.supportsConditionalBreakpoints);
        assert.ok(r.body.supportsDataBreakpoints);
        assert.ok(r.body.supportsStepBack);
    });

    it('stops on entry at the source line of the start address', async () => {
        await Promise.all([
            dc.configurationSequence(),
            dc.launch({ program: source, cpm: true, stopOnEntry: true }),
            dc.assertStoppedLocation('entry', { path: source, line: 2 }),
        ]);
    });

    it('stops on a breakpoint by line, on the nearest line with code', async () => {
        await dc.hitBreakpoint({ program: source, cpm: true }, { path: source, line: 1 }, { path: source, line: 2 },
                               { path: source, line: 2, verified: true });
    });

    it('stops on a conditional breakpoint, then steps out and over across a CALL', async () => {
        await Promise.all([
            dc.waitForEvent('initialized').then(() => dc.setBreakpointsRequest({
                source: { path: source }, breakpoints: [{ line: 11, condition: 'A = 1' }],
            })).then(() => dc.configurationDoneRequest()),
            dc.launch({ program: source, cpm: true }),
            dc.assertStoppedLocation('breakpoint', { path: source, line: 11 }),
        ]);
        const a = await dc.evaluateRequest({ expression: 'A' });
        assert.strictEqual(a.body.result, '01');
        const trace = await dc.stackTraceRequest({ threadId: 1 });
        assert.strictEqual(trace.body.stackFrames[1].name, 'LOOP');
        assert.strictEqual(trace.body.stackFrames[1].line, 4);

        await Promise.all([dc.stepOutRequest({ threadId: 1 }), dc.assertStoppedLocation('step', { line: 5 })]);
        await Promise.all([dc.nextRequest({ threadId: 1 }), dc.assertStoppedLocation('step', { line: 4 })]);
        await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [] });
        await Promise.all([dc.nextRequest({ threadId: 1 }), dc.assertStoppedLocation('step', { line: 5 })]);
        assert.strictEqual((await dc.evaluateRequest({ expression: 'A' })).body.result, '03');
    });

    it('steps back and continues in reverse to an earlier breakpoint', async () => {
        await Promise.all([
            dc.waitForEvent('initialized').then(() => dc.setBreakpointsRequest({
                source: { path: source }, breakpoints: [{ line: 11 }],
            })).then(() => dc.configurationDoneRequest()),
            dc.launch({ program: source, cpm: true, history: true }),
            dc.assertStoppedLocation('breakpoint', { path: source, line: 11 }),
        ]);
        await Promise.all([dc.continueRequest({ threadId: 1 }), dc.assertStoppedLocation('breakpoint', { line: 11 })]);
        assert.strictEqual((await dc.evaluateRequest({ expression: 'A' })).body.result, '01');
        await Promise.all([dc.reverseContinueRequest({ threadId: 1 }), dc.assertStoppedLocation('breakpoint', { line: 11 })]);
        assert.strictEqual((await dc.evaluateRequest({ expression: 'A' })).body.result, '00');
        await Promise.all([dc.stepBackRequest({ threadId: 1 }), dc.assertStoppedLocation('step', { line: 4 })]);
    });

    it('shows and edits registers and memory', async () => {
        await Promise.all([
            dc.configurationSequence(),
            dc.launch({ program: source, cpm: true, stopOnEntry: true }),
            dc.assertStoppedLocation('entry', { line: 2 }),
        ]);
        const scopes = (await dc.scopesRequest({ frameId: 0 })).body.scopes;
        const regs = (await dc.variablesRequest({ variablesReference: scopes[0].variablesReference })).body.variables;
        assert.strictEqual(regs.find((v) => v.name === 'PC').value, '0100');
        await dc.setVariableRequest({ variablesReference: scopes[0].variablesReference, name: 'A', value: '7F' });
        assert.strictEqual((await dc.evaluateRequest({ expression: 'A' })).body.result, '7F');

        await dc.customRequest('writeMemory', { memoryReference: '0x0200', data: Buffer.from([1, 2, 3]).toString('base64') });
        const read = await dc.customRequest('readMemory', { memoryReference: '0x0200', count: 3 });
        assert.deepStrictEqual([...Buffer.from(read.body.data, 'base64')], [1, 2, 3]);
        const dis = await dc.disassembleRequest({ memoryReference: '0x0104', instructionCount: 1 });
        assert.match(dis.body.instructions[0].instruction, /CALL/);
    });

    it('runs to the end: console output, then exited and terminated', async () => {
        await Promise.all([
            dc.configurationSequence(),
            dc.launch({ program: source, cpm: true }),
            dc.assertOutput('stdout', 'hi'),
            dc.waitForEvent('exited'),
            dc.waitForEvent('terminated'),
        ]);
    });

    it('fails the launch of a source that does not assemble', async () => {
        const bad = path.join(dir, 'bad.asm');
        fs.writeFileSync(bad, ' LD A,NOSUCH\n');
        await dc.initializeRequest();
        await assert.rejects(dc.launchRequest({ program: bad }), /does not assemble/);
    });

    it('answers an unknown request and arguments of the wrong type with errors', async () => {
        await dc.initializeRequest();
        await assert.rejects(dc.customRequest('frobnicate'), /unknown request/);
        await assert.rejects(dc.launchRequest({ program: 42 }), /must be a string/);
        const threads = await dc.threadsRequest();
        assert.strictEqual(threads.body.threads.length, 1);
    });
});
