// Starts `tolvar-cli dap` for every debug session of type "tolvar".
const vscode = require('vscode');

function activate(context) {
    context.subscriptions.push(
        vscode.debug.registerDebugAdapterDescriptorFactory('tolvar', {
            createDebugAdapterDescriptor() {
                const cli = vscode.workspace.getConfiguration('tolvar').get('cliPath') || 'tolvar-cli';
                return new vscode.DebugAdapterExecutable(cli, ['dap']);
            },
        }),
        vscode.debug.registerDebugConfigurationProvider('tolvar', {
            // F5 on a source without launch.json: debug the open file.
            resolveDebugConfiguration(folder, config) {
                if (!config.type && !config.request && !config.name) {
                    const editor = vscode.window.activeTextEditor;
                    if (editor && editor.document.languageId === 'tolvar-z80') {
                        return { type: 'tolvar', name: 'Debug the Z80 source', request: 'launch',
                                 program: '${file}', cpm: true, stopOnEntry: true, history: true };
                    }
                }
                if (!config.program) {
                    return vscode.window.showInformationMessage('No program to debug: set "program".').then(() => undefined);
                }
                return config;
            },
        }));
}

function deactivate() {}

module.exports = { activate, deactivate };
